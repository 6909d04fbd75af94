// The least work one thread can do to total a tree on Linux: list each
// directory with getdents64 and ask statx for the size of every entry that is
// neither a directory nor a symbolic link (d_type says which, at no cost).
// Per directory that is openat + getdents64 until it returns 0 + close; per
// file one statx; nothing else. Symbolic links are not followed, hard links
// count once per name, the root must be a directory.
//
// Usage: limit [-v] [-t] [-j N] <folder>   prints "TOTAL_SIZE: N"; -v adds
// the counts of files, folders and links on standard error.
//
// With -t, every folder and entry gets the type tests that vorlith's visit
// makes instead, each one fstatat following links relative to the open
// folder: the folder's own, then for each entry is-directory, is-regular-file
// (its size from that answer; a depth-0 scan asks it of folders too), and a
// fresh is-directory that decides whether it is walked. The least a walk can do that
// asks what the visit asks (a link to a folder is tested as a folder but not
// entered: the walk has no cycle check).
//
// With -j N, N threads share one stack of folders still to be listed: each
// takes the folder on top, lists it and asks statx for its files relative to
// it, and pushes its subfolders, which are opened relative to it in turn. A
// folder's descriptor stays open until the last of its subfolders has been
// opened. The least that N threads can do: what they add beyond one thread's
// work is one lock per folder.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

enum { listing_buffer_bytes = 64 * 1024 };

struct counts {
    uint64_t total, files, dirs, links;
};

static int type_tests;  // -t: set once, before any walk

// One buffer per level of the current path, kept for the whole run: a parent's
// unread records stay in its buffer while a child is listed.
static char **buffers;
static size_t buffer_levels;

static char *buffer_for(size_t level) {
    if (level >= buffer_levels) {
        size_t n = buffer_levels ? buffer_levels * 2 : 16;
        while (n <= level) n *= 2;
        buffers = realloc(buffers, n * sizeof *buffers);
        if (!buffers) abort();
        memset(buffers + buffer_levels, 0, (n - buffer_levels) * sizeof *buffers);
        buffer_levels = n;
    }
    if (!buffers[level] && !(buffers[level] = malloc(listing_buffer_bytes))) abort();
    return buffers[level];
}

static int tested_directory(int dir_fd, const char *name, struct stat *st) {
    return fstatat(dir_fd, name, st, 0) == 0 && S_ISDIR(st->st_mode);
}

// The -t form of is_folder_to_walk: three tests per entry.
static int tested_folder_to_walk(int dir_fd, const char *name, struct counts *c) {
    struct stat st;
    (void)tested_directory(dir_fd, name, &st);
    if (fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
        c->files++;
        c->total += (uint64_t)st.st_size;
    }
    return tested_directory(dir_fd, name, &st);
}

// With -t, a folder is tested once more before it is opened, as the visit
// tests each folder it enters.
static int own_test_passes(int parent_fd, const char *name) {
    struct stat st;
    return !type_tests || tested_directory(parent_fd, name, &st);
}

// One listed entry of the folder open as dir_fd: a file is counted (its
// size from statx relative to the folder), a link counted as one; returns
// whether it is a folder to walk. "." and "..", and entries that statx
// cannot see, are neither.
static inline int is_folder_to_walk(int dir_fd, const struct linux_dirent64 *d, struct counts *c) {
    const char *name = d->d_name;
    if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) return 0;
    if (type_tests) return tested_folder_to_walk(dir_fd, name, c);
    unsigned type = d->d_type;
    struct statx sx;
    if (type == DT_UNKNOWN) {  // some file systems leave the type to statx
        if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &sx)) return 0;
        type = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISLNK(sx.stx_mode) ? DT_LNK : DT_REG;
        if (type == DT_REG) {
            c->files++;
            c->total += sx.stx_size;
            return 0;
        }
    }
    if (type == DT_DIR) return 1;
    if (type == DT_LNK) {
        c->links++;
    } else if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &sx) == 0) {
        c->files++;
        c->total += sx.stx_size;
    }
    return 0;
}

static void walk(int dir_fd, size_t level, struct counts *c) {
    char *buf = buffer_for(level);
    c->dirs++;
    for (;;) {
        long n = syscall(SYS_getdents64, dir_fd, buf, listing_buffer_bytes);
        if (n <= 0) break;  // 0 is the end; a read error ends this listing
        for (long off = 0; off < n;) {
            struct linux_dirent64 *d = (struct linux_dirent64 *)(buf + off);
            off += d->d_reclen;
            if (!is_folder_to_walk(dir_fd, d, c)) continue;
            if (!own_test_passes(dir_fd, d->d_name)) continue;
            int fd = openat(dir_fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                walk(fd, level + 1, c);
                close(fd);
            } else {
                c->dirs++;  // listed but unreadable: adds nothing
            }
        }
    }
}

// --- N threads over a shared stack of folders ---

// An open folder, closed by whoever lets go of the last reference: the thread
// that listed it, or the one that opened its last subfolder.
struct folder {
    int fd;
    unsigned refs;  // under the stack's lock
};

struct pending {
    struct folder *parent;
    char *name;
};

struct shared_stack {
    pthread_mutex_t lock;
    pthread_cond_t ready;
    struct pending *items;
    size_t size, capacity;
    unsigned idle, threads;
    int done;
};

static void release(struct shared_stack *s, struct folder *f) {
    pthread_mutex_lock(&s->lock);
    unsigned left = --f->refs;
    pthread_mutex_unlock(&s->lock);
    if (!left) {
        close(f->fd);
        free(f);
    }
}

static void push(struct shared_stack *s, struct folder *parent, const char *name) {
    char *copy = strdup(name);
    if (!copy) abort();
    pthread_mutex_lock(&s->lock);
    if (s->size == s->capacity) {
        s->capacity = s->capacity ? s->capacity * 2 : 1024;
        s->items = realloc(s->items, s->capacity * sizeof *s->items);
        if (!s->items) abort();
    }
    parent->refs++;
    s->items[s->size++] = (struct pending){parent, copy};
    pthread_cond_signal(&s->ready);
    pthread_mutex_unlock(&s->lock);
}

// Waits for a folder to list; 0 once the stack is empty and every thread waits.
static int take(struct shared_stack *s, struct pending *out) {
    pthread_mutex_lock(&s->lock);
    while (!s->size && !s->done) {
        if (++s->idle == s->threads) {
            s->done = 1;
            pthread_cond_broadcast(&s->ready);
            break;
        }
        pthread_cond_wait(&s->ready, &s->lock);
        --s->idle;
    }
    int got = s->size > 0;
    if (got) *out = s->items[--s->size];
    pthread_mutex_unlock(&s->lock);
    return got;
}

// Lists one open folder: files counted, subfolders pushed.
static void list_folder(struct shared_stack *s, struct folder *f, char *buf, struct counts *c) {
    c->dirs++;
    for (;;) {
        long n = syscall(SYS_getdents64, f->fd, buf, listing_buffer_bytes);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            struct linux_dirent64 *d = (struct linux_dirent64 *)(buf + off);
            off += d->d_reclen;
            if (is_folder_to_walk(f->fd, d, c)) push(s, f, d->d_name);
        }
    }
}

struct thread_work {
    struct shared_stack *stack;
    struct counts counts;
};

static void *lister(void *arg) {
    struct thread_work *w = arg;
    char *buf = malloc(listing_buffer_bytes);
    if (!buf) abort();
    struct pending p;
    while (take(w->stack, &p)) {
        int fd = own_test_passes(p.parent->fd, p.name)
                     ? openat(p.parent->fd, p.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
        free(p.name);
        release(w->stack, p.parent);
        if (fd < 0) {
            w->counts.dirs++;  // listed but unreadable: adds nothing
            continue;
        }
        struct folder *f = malloc(sizeof *f);
        if (!f) abort();
        *f = (struct folder){fd, 1};
        list_folder(w->stack, f, buf, &w->counts);
        release(w->stack, f);
    }
    free(buf);
    return NULL;
}

static void walk_parallel(int root_fd, unsigned threads, struct counts *c) {
    struct shared_stack s = {.lock = PTHREAD_MUTEX_INITIALIZER,
                             .ready = PTHREAD_COND_INITIALIZER,
                             .threads = threads};
    struct folder *root = malloc(sizeof *root);
    struct thread_work *work = calloc(threads, sizeof *work);
    pthread_t *ids = calloc(threads, sizeof *ids);
    char *buf = malloc(listing_buffer_bytes);
    if (!root || !work || !ids || !buf) abort();
    *root = (struct folder){root_fd, 1};
    // The root is listed before the threads start, so that they find work.
    list_folder(&s, root, buf, c);
    release(&s, root);
    free(buf);
    for (unsigned i = 0; i < threads; ++i) {
        work[i].stack = &s;
        if (pthread_create(&ids[i], NULL, lister, &work[i])) abort();
    }
    for (unsigned i = 0; i < threads; ++i) {
        pthread_join(ids[i], NULL);
        c->total += work[i].counts.total;
        c->files += work[i].counts.files;
        c->dirs += work[i].counts.dirs;
        c->links += work[i].counts.links;
    }
    free(ids);
    free(work);
    free(s.items);
}

int main(int argc, char **argv) {
    int verbose = 0;
    unsigned threads = 0;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (strcmp(argv[arg], "-v") == 0) {
            verbose = 1;
        } else if (strcmp(argv[arg], "-t") == 0) {
            type_tests = 1;
        } else if (strcmp(argv[arg], "-j") == 0 && arg + 2 < argc) {
            char *end;
            unsigned long n = strtoul(argv[++arg], &end, 10);
            if (*end || n == 0 || n > 1024) break;
            threads = (unsigned)n;
        } else {
            break;
        }
    }
    if (arg != argc - 1) {
        fprintf(stderr, "Usage: limit [-v] [-t] [-j N] <folder>\n");
        return 1;
    }
    const char *root = argv[arg];
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(root);
        return 1;
    }
    struct counts c = {0};
    if (threads) {
        walk_parallel(fd, threads, &c);  // closes fd
    } else {
        walk(fd, 0, &c);
        close(fd);
    }
    printf("TOTAL_SIZE: %llu\n", (unsigned long long)c.total);
    if (verbose)
        fprintf(stderr, "files %llu dirs %llu links %llu\n", (unsigned long long)c.files,
                (unsigned long long)c.dirs, (unsigned long long)c.links);
    return 0;
}
