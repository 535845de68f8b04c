// Includes one header, named by the build: a layer's source that includes a
// header of a layer it does not use must fail to build.
#include PROBE_HEADER

int main() { return 0; }
