#pragma once
// One run at a time on a file rewritten in place. Two runs rewriting one
// file at once would each encipher records that the other has enciphered
// already, and no decipherment could restore them. So a rewrite holds an
// exclusive lock on the whole file for as long as its descriptor is open:
// an open file description lock, which every run of the suite takes, and
// which the record locks of other programs (fcntl, lockf) meet too.

namespace qz {

// Locks the file open for writing as `fd`. A file that another holds is
// "Permission denied", before anything of it changes; a file system that
// has no locks to give (ENOLCK, EINVAL) is rewritten unlocked.
void lockForRewrite(int fd);

}  // namespace qz
