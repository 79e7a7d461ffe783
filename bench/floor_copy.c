/* The floor of a first copy on this machine: the least a copier of a tree into an empty
 * target must do. One walk makes the folders and gathers the files; then, on THREADS threads,
 * per file: open, fstat, open(O_CREAT|O_EXCL), copy_file_range, futimens, close (both).
 * No decisions, no logs, no checks beyond the system calls' results.
 *
 *   floor_copy SOURCE TARGET [THREADS]     (TARGET must exist; THREADS defaults to 4)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char **files; /* paths relative to both roots */
static size_t nfiles, capfiles;
static atomic_size_t next_file;
static int src_root, dst_root;
static atomic_int failed;

static void add_file(const char *rel) {
  if (nfiles == capfiles) {
    capfiles = capfiles ? capfiles * 2 : 4096;
    files = realloc(files, capfiles * sizeof *files);
    if (!files) exit(2);
  }
  files[nfiles++] = strdup(rel);
}

/* Walks the folder rel (relative to the source root), making each folder in the target. */
static void walk(const char *rel) {
  int fd = openat(src_root, *rel ? rel : ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) { perror(rel); atomic_store(&failed, 1); return; }
  DIR *d = fdopendir(fd);
  struct dirent *e;
  char path[4096];
  while ((e = readdir(d)) != NULL) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    snprintf(path, sizeof path, "%s%s%s", rel, *rel ? "/" : "", e->d_name);
    if (e->d_type == DT_DIR) {
      if (mkdirat(dst_root, path, 0755) != 0) { perror(path); atomic_store(&failed, 1); }
      walk(path);
    } else if (e->d_type == DT_REG) {
      add_file(path);
    }
  }
  closedir(d);
}

static void *copier(void *unused) {
  (void)unused;
  for (;;) {
    size_t i = atomic_fetch_add(&next_file, 1);
    if (i >= nfiles) return NULL;
    int in = openat(src_root, files[i], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) { perror(files[i]); atomic_store(&failed, 1); continue; }
    int out = openat(dst_root, files[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     st.st_mode & 07777);
    if (out < 0) { perror(files[i]); atomic_store(&failed, 1); close(in); continue; }
    off_t left = st.st_size;
    while (left > 0) {
      ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)left, 0);
      if (n <= 0) { perror(files[i]); atomic_store(&failed, 1); break; }
      left -= n;
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0) { perror(files[i]); atomic_store(&failed, 1); }
    close(out);
    close(in);
  }
}

int main(int argc, char **argv) {
  if (argc < 3) { fprintf(stderr, "usage: floor_copy SOURCE TARGET [THREADS]\n"); return 64; }
  int threads = argc > 3 ? atoi(argv[3]) : 4;
  if (threads < 1) threads = 1;
  src_root = open(argv[1], O_RDONLY | O_DIRECTORY);
  dst_root = open(argv[2], O_RDONLY | O_DIRECTORY);
  if (src_root < 0 || dst_root < 0) { perror("root"); return 2; }
  walk("");
  pthread_t *t = calloc((size_t)threads, sizeof *t);
  for (int k = 0; k < threads; ++k) pthread_create(&t[k], NULL, copier, NULL);
  for (int k = 0; k < threads; ++k) pthread_join(t[k], NULL);
  return atomic_load(&failed) ? 1 : 0;
}
