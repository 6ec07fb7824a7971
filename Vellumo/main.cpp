/*
 * Passes the command line to Launch::run, whose result becomes the exit code.
 */
#include "Launch.h"

int main(int argc, char *argv[])
{
    return Launch::run(argc, argv);
}
