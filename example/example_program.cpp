/*
 * Passes example_main to platform_main as a callback and exits with platform_main's result.
 */
#include "example_viewer.h"
#include "startup.h"

int main(int argc, char** argv) { return platform_main(argc, argv, example_main); }
