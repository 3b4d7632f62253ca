/*
 * Hands the command line to haplotrait_main and returns its exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return haplotrait_main(argc, argv); }
