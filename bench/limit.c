// The least work one thread can do to total a tree on Linux: list each
// directory with getdents64 and ask statx for the size of every entry that is
// neither a directory nor a symbolic link (d_type says which, at no cost).
// Per directory that is openat + getdents64 until it returns 0 + close; per
// file one statx; nothing else. Symbolic links are not followed, hard links
// count once per name, the root must be a directory.
//
// Usage: limit [-v] <folder>   prints "TOTAL_SIZE: N"; -v adds the counts of
// files, folders and links on standard error.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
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

static void walk(int dir_fd, size_t level, struct counts *c) {
    char *buf = buffer_for(level);
    c->dirs++;
    for (;;) {
        long n = syscall(SYS_getdents64, dir_fd, buf, listing_buffer_bytes);
        if (n <= 0) break;  // 0 is the end; a read error ends this listing
        for (long off = 0; off < n;) {
            struct linux_dirent64 *d = (struct linux_dirent64 *)(buf + off);
            off += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
            unsigned type = d->d_type;
            struct statx sx;
            if (type == DT_UNKNOWN) {  // some file systems leave the type to statx
                if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &sx)) continue;
                type = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISLNK(sx.stx_mode) ? DT_LNK : DT_REG;
                if (type == DT_REG) {
                    c->files++;
                    c->total += sx.stx_size;
                    continue;
                }
            }
            if (type == DT_DIR) {
                int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    walk(fd, level + 1, c);
                    close(fd);
                } else {
                    c->dirs++;  // listed but unreadable: adds nothing
                }
            } else if (type == DT_LNK) {
                c->links++;
            } else if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &sx) == 0) {
                c->files++;
                c->total += sx.stx_size;
            }
        }
    }
}

int main(int argc, char **argv) {
    int verbose = argc == 3 && strcmp(argv[1], "-v") == 0;
    if (argc != 2 + verbose) {
        fprintf(stderr, "Usage: limit [-v] <folder>\n");
        return 1;
    }
    const char *root = argv[1 + verbose];
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(root);
        return 1;
    }
    struct counts c = {0};
    walk(fd, 0, &c);
    close(fd);
    printf("TOTAL_SIZE: %llu\n", (unsigned long long)c.total);
    if (verbose)
        fprintf(stderr, "files %llu dirs %llu links %llu\n", (unsigned long long)c.files,
                (unsigned long long)c.dirs, (unsigned long long)c.links);
    return 0;
}
