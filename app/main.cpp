/*
 * Hands the command line to runKel and returns its result as exit status.
 */
#include "app/KelApplication.h"

int main(int argc, char** argv) {
    return kel::runKel(argc, argv);
}
