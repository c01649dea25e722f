// lumarel-bench: the command line with --stats and --quiet, for the benchmark
// scripts. The same arguments as lumarel-cli:
//   lumarel-bench convert FILE.pdf
//   lumarel-bench long DIR
//   lumarel-bench column N DIR
//   lumarel-bench grid ROWS COLS GAP DIR
//   lumarel-bench compress MODE TYPE QUALITY DIR
// Prints JOB steps=N wall_ms=T peak_rss_kb=K after each job; exit 0 when every
// job is done, 1 when one failed (the reason on standard error), 2 for a usage error.
#include "cli.h"

int main(int argc, char **argv)
{
    return cli_main(argc, argv, {QStringLiteral("--stats"), QStringLiteral("--quiet")});
}
