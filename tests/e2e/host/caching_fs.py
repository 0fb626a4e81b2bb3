#!/usr/bin/python3
# A file system for the tests that caches as network mounts do: a passthrough of a backing folder, mounted
# with long entry and attribute timeouts, so the kernel answers a status call from what it was told
# before, and a new inode number for a file at every lookup, as FUSE file systems that make numbers up
# give them.
#
#   caching_fs.py BACKING MOUNTPOINT    mounts in the foreground
import errno
import itertools
import os
import sys

import fusepy

TIMEOUT = 30


class Caching(fusepy.Operations):
    def __init__(self, backing):
        self.backing = backing
        self.numbers = itertools.count(1000)

    def real(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def getattr(self, path, fh=None):
        status = os.lstat(self.real(path))
        answer = {key: getattr(status, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")}
        answer["st_ino"] = 1 if path == "/" else next(self.numbers)
        return answer

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        return os.readlink(self.real(path))

    def access(self, path, mode):
        if not os.access(self.real(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def open(self, path, flags):
        return os.open(self.real(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.real(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self.real(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def unlink(self, path):
        os.unlink(self.real(path))

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))

    def link(self, target, source):
        os.link(self.real(source), self.real(target))

    def statfs(self, path):
        status = os.statvfs(self.real(path))
        return {key: getattr(status, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
            "f_frsize", "f_namemax")}


if __name__ == "__main__":
    fusepy.FUSE(Caching(sys.argv[1]), sys.argv[2], foreground=True, use_ino=True,
                entry_timeout=TIMEOUT, attr_timeout=TIMEOUT, negative_timeout=TIMEOUT)
