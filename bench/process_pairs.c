/* Times two commands as whole processes, in turn (A B A B ...), and prints each one's median
 * wall and CPU time, its peak resident size and the median of the pairwise wall ratios A/B, so
 * that the ratio holds when the machine's speed drifts during the run.
 *
 *   process_pairs [--runs N] [--name TEXT] [--goal TEXT] -- A [ARG...] -- B [ARG...]
 *
 * Written in C and kept small on purpose: a child's peak resident size, as the kernel reports
 * it, is never below that of the process it was started from. */

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kWarmupPairs = 2, kMaxRuns = 10000 };

struct Run {
  int started;
  double wall_ms, cpu_ms;
  long peak_kib;
  int exit_status; /* -1 when a signal ended it */
};

static double Milliseconds(const struct timeval* t) {
  return t->tv_sec * 1e3 + t->tv_usec / 1e3;
}

/* Runs a command with its output thrown away and waits for it. */
static struct Run RunOnce(char** argv) {
  struct Run run = {0, 0, 0, 0, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  clock_gettime(CLOCK_MONOTONIC, &end);
  run.started = 1;
  run.wall_ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  run.cpu_ms = Milliseconds(&usage.ru_utime) + Milliseconds(&usage.ru_stime);
  run.peak_kib = usage.ru_maxrss;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

static int CompareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Sorts the values in place. */
static double Median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, CompareDoubles);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static void PrintCommand(char** argv) {
  for (char** word = argv; *word; ++word) {
    const char* slash = strrchr(*word, '/');
    printf("%s%s", word == argv ? "" : " ", slash ? slash + 1 : *word);
  }
}

struct Figures {
  double wall[kMaxRuns], cpu[kMaxRuns];
  long peak_kib;
  int failures;
};

static void PrintFigures(const char* label, char** argv, struct Figures* figures, int runs) {
  printf("  %s  wall %8.3f ms  cpu %8.3f ms  peak %6.1f MiB  ", label, Median(figures->wall, runs),
         Median(figures->cpu, runs), figures->peak_kib / 1024.0);
  PrintCommand(argv);
  if (figures->failures) printf("  (%d runs did not exit with 0)", figures->failures);
  printf("\n");
}

static int Usage(void) {
  fputs("usage: process_pairs [--runs N] [--name TEXT] [--goal TEXT] -- A [ARG...] -- B [ARG...]\n",
        stderr);
  return 2;
}

static struct Figures figures_a, figures_b;
static double ratios[kMaxRuns];

int main(int argc, char** argv) {
  int runs = 40;
  const char* name = "";
  const char* goal = NULL;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return Usage();
    if (strcmp(argv[i], "--runs") == 0) {
      runs = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--name") == 0) {
      name = argv[i + 1];
    } else if (strcmp(argv[i], "--goal") == 0) {
      goal = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if (runs < 1 || runs > kMaxRuns || i >= argc) return Usage();
  char** command_a = argv + i + 1;
  char** command_b = NULL;
  for (int k = i + 1; k < argc; ++k) {
    if (strcmp(argv[k], "--") == 0) {
      argv[k] = NULL; /* ends A's words */
      command_b = argv + k + 1;
      break;
    }
  }
  if (!command_b || !command_a[0] || !command_b[0]) return Usage();

  for (int run = 0; run < kWarmupPairs + runs; ++run) {
    const struct Run a = RunOnce(command_a);
    const struct Run b = RunOnce(command_b);
    if (!a.started || !b.started) {
      fprintf(stderr, "process_pairs: a command could not be run\n");
      return 1;
    }
    if (run < kWarmupPairs) continue;
    const int n = run - kWarmupPairs;
    figures_a.wall[n] = a.wall_ms;
    figures_a.cpu[n] = a.cpu_ms;
    figures_b.wall[n] = b.wall_ms;
    figures_b.cpu[n] = b.cpu_ms;
    if (a.peak_kib > figures_a.peak_kib) figures_a.peak_kib = a.peak_kib;
    if (b.peak_kib > figures_b.peak_kib) figures_b.peak_kib = b.peak_kib;
    figures_a.failures += a.exit_status != 0;
    figures_b.failures += b.exit_status != 0;
    ratios[n] = a.wall_ms / b.wall_ms;
  }
  printf("%s\n", name);
  PrintFigures("A", command_a, &figures_a, runs);
  PrintFigures("B", command_b, &figures_b, runs);
  const double median = Median(ratios, runs);
  printf("  A/B wall, median of %d pairs: %.2f (min %.2f, max %.2f)", runs, median, ratios[0],
         ratios[runs - 1]);
  if (goal) printf("; goal: %s", goal);
  printf("\n\n");
  return 0;
}
