#!/usr/bin/python3
# A file system for the tests: one folder with one cartridge file, stall.gb, whose reads are never
# answered, as a FUSE or network file system that hangs. Everything else answers at once.
#
#   stalled_fs.py MOUNTPOINT SIGN    mounts in the foreground; SIGN is made when a read has begun
import errno
import os
import stat
import sys
import threading
import time

import fusepy

SIZE = 32768


class Stalled(fusepy.Operations):
    def __init__(self, sign):
        self.sign = sign

    def getattr(self, path, fh=None):
        now = time.time()
        common = dict(st_uid=os.getuid(), st_gid=os.getgid(), st_atime=now, st_mtime=now, st_ctime=now)
        if path == "/":
            return dict(common, st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        if path == "/stall.gb":
            return dict(common, st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=SIZE)
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "stall.gb"]

    def open(self, path, flags):
        return 0

    def read(self, path, size, offset, fh):
        with open(self.sign, "w"):
            pass
        threading.Event().wait()


if __name__ == "__main__":
    fusepy.FUSE(Stalled(sys.argv[2]), sys.argv[1], foreground=True, allow_other=False)
