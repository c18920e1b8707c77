#define _GNU_SOURCE
/* A disk that fills up, for the reliability suite's worker: when VKR_OBRERO_CUPO holds a number
 * of bytes, writes to regular files beyond that many bytes fail with ENOSPC, as on a full disk.
 * Defined in the executable, these functions take the place of the C library's for the database
 * engine and Qt alike; they reach the kernel directly. Without the variable they only count. */

#include <errno.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_llong escritos;
static long long cupo = -2; /* -2: not read yet, -1: no limit */

static long long leerCupo(void) {
    if (cupo == -2) {
        const char* v = getenv("VKR_OBRERO_CUPO");
        cupo = v && *v ? atoll(v) : -1;
    }
    return cupo;
}

/* 1 when the write may go ahead (and is counted), 0 when the disk is "full". */
static int admitir(int fd, size_t n) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    const long long limite = leerCupo();
    const long long antes = atomic_fetch_add(&escritos, (long long)n);
    if (limite >= 0 && antes + (long long)n > limite) {
        atomic_fetch_sub(&escritos, (long long)n);
        return 0;
    }
    return 1;
}

long long vkr_bytes_escritos(void) { return atomic_load(&escritos); }

ssize_t write(int fd, const void* buf, size_t n) {
    if (!admitir(fd, n)) {
        errno = ENOSPC;
        return -1;
    }
    return syscall(SYS_write, fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    if (!admitir(fd, n)) {
        errno = ENOSPC;
        return -1;
    }
    return syscall(SYS_pwrite64, fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset) {
    if (!admitir(fd, n)) {
        errno = ENOSPC;
        return -1;
    }
    return syscall(SYS_pwrite64, fd, buf, n, offset);
}
