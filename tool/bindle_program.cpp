/*
 * Hands bindle_main to platform_main, whose result becomes the exit code.
 */
#include "commands.h"
#include "startup.h"

int main(int argc, char** argv) { return platform_main(argc, argv, bindle_main); }
