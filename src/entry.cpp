/*
 * Passes the process arguments to lumarel_main and returns its result as the exit status.
 */
#include "main.h"

int main(int argc, char **argv)
{
    return lumarel_main(argc, argv);
}
