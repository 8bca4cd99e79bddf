/* The timer of the bench scripts: runs several commands in turn, round after round (A B C A B C ...),
 * so that a drift of the machine's speed moves them all alike, and times each run as a whole process.
 *
 *   interleave [-r I/J]... RUNS WARMUP CMD [ARG...] [:: CMD [ARG...]]...
 *
 * Commands are numbered from 0 in the order given and are started with execvp (no shell), their
 * standard input, output and error on /dev/null; the environment is this program's. WARMUP rounds run
 * first and are not counted. Prints, for each command I:
 *   time I MEDIAN_MS MIN_MS MAX_MS PEAK_KB_MEDIAN PEAK_KB_MAX
 * wall time from just before fork to just after the child is reaped (monotonic clock), and peak
 * resident memory (the child's ru_maxrss from wait4: the largest single process among the command and
 * what it waited for). For each -r I/J, the ratio of I's time to J's taken within each round:
 *   ratio I J MEDIAN MIN MAX
 * Exits 1, naming the command, when a run does not exit with status 0; 2 on bad arguments.
 * Build: cc -O2 -o interleave bench/interleave.c */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_COMMANDS 32
#define MAX_RATIOS 64

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* One run of argv: its wall milliseconds, and its peak resident kB in *peak_kb. */
static double run(char** argv, long* peak_kb) {
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "interleave: %s failed (%s %d)\n", argv[0], WIFSIGNALED(status) ? "signal" : "status",
            WIFSIGNALED(status) ? WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    exit(1);
  }
  double ms = now_ms() - start;
  *peak_kb = usage.ru_maxrss;
  return ms;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Sorts v; its median. */
static double median(double* v, int n) {
  qsort(v, n, sizeof *v, by_value);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void usage(void) {
  fprintf(stderr, "usage: interleave [-r I/J]... RUNS WARMUP CMD [ARG...] [:: CMD [ARG...]]...\n");
  exit(2);
}

int main(int argc, char** argv) {
  int ratios[MAX_RATIOS][2], ratio_count = 0, a = 1;
  for (; a + 1 < argc && strcmp(argv[a], "-r") == 0; a += 2) {
    if (ratio_count == MAX_RATIOS || sscanf(argv[a + 1], "%d/%d", &ratios[ratio_count][0], &ratios[ratio_count][1]) != 2)
      usage();
    ++ratio_count;
  }
  if (argc - a < 3) usage();
  int runs = atoi(argv[a]), warmup = atoi(argv[a + 1]);
  if (runs < 1 || warmup < 0) usage();
  char** cmds[MAX_COMMANDS];
  int count = 0;
  cmds[count++] = &argv[a + 2];
  for (int i = a + 2; i < argc; ++i)
    if (strcmp(argv[i], "::") == 0) {
      if (count == MAX_COMMANDS || i + 1 == argc) usage();
      argv[i] = NULL;
      cmds[count++] = &argv[i + 1];
    }
  for (int r = 0; r < ratio_count; ++r)
    if (ratios[r][0] < 0 || ratios[r][0] >= count || ratios[r][1] < 0 || ratios[r][1] >= count) usage();

  double* t = calloc((size_t)runs * count, sizeof *t);
  double* kb = calloc((size_t)runs * count, sizeof *kb);
  double* v = calloc((size_t)runs, sizeof *v);
  if (!t || !kb || !v) return 1;
  for (int r = -warmup; r < runs; ++r)
    for (int c = 0; c < count; ++c) {
      long peak = 0;
      double ms = run(cmds[c], &peak);
      if (r >= 0) {
        t[r * count + c] = ms;
        kb[r * count + c] = (double)peak;
      }
    }
  for (int c = 0; c < count; ++c) {
    for (int r = 0; r < runs; ++r) v[r] = t[r * count + c];
    double med = median(v, runs), lo = v[0], hi = v[runs - 1];
    for (int r = 0; r < runs; ++r) v[r] = kb[r * count + c];
    double peak_med = median(v, runs);
    printf("time %d %.3f %.3f %.3f %.0f %.0f\n", c, med, lo, hi, peak_med, v[runs - 1]);
  }
  for (int i = 0; i < ratio_count; ++i) {
    for (int r = 0; r < runs; ++r) v[r] = t[r * count + ratios[i][0]] / t[r * count + ratios[i][1]];
    double med = median(v, runs);
    printf("ratio %d %d %.3f %.3f %.3f\n", ratios[i][0], ratios[i][1], med, v[0], v[runs - 1]);
  }
  return 0;
}
