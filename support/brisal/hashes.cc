// The list of hash descriptors.
#include <brisal/hash.h>

const brisal_hash *const brisal_hashes[] = {&brisal_md5, &brisal_sha1, &brisal_sha256, nullptr};
