// The memory BIO of libcrypto that the image seal reads keys through, for the Windows build.
#pragma once

struct bio_st;
using BIO = bio_st;

BIO* BIO_new_mem_buf(const void* bytes, int length);
int BIO_free(BIO* bio);
