// Built as product code is: the C++ standard it is compiled in must be the
// one the build was configured with (EXPECTED_CPLUSPLUS, the least value of
// __cplusplus for it), so that a standard the user chose is not replaced.
static_assert(__cplusplus >= EXPECTED_CPLUSPLUS, "not compiled in the C++ standard the build was configured with");
static_assert(__cplusplus < EXPECTED_BELOW, "compiled in a later C++ standard than the build was configured with");

int main() { return 0; }
