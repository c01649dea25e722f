/*
 * Hands the command line unchanged to cli_main and returns its exit code.
 */
#include "cli.h"

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
