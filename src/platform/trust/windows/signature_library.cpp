// The Windows build links its stand-ins for the crypto library's functions (CNG has no
// Ed25519: no key is read and no signature holds), so they are there from the start.
#include "platform/trust/signature_library.h"

namespace zentrel::platform {

const SignatureFunctions* Signatures() {
  static const SignatureFunctions functions{BIO_new_mem_buf,     BIO_free,           PEM_read_bio_PrivateKey,
                                            PEM_read_bio_PUBKEY, EVP_PKEY_free,      EVP_PKEY_id,
                                            EVP_PKEY_get_raw_public_key, EVP_PKEY_new_raw_public_key,
                                            EVP_MD_CTX_new,      EVP_MD_CTX_free,    EVP_DigestSignInit,
                                            EVP_DigestSign,      EVP_DigestVerifyInit, EVP_DigestVerify};
  return &functions;
}

}  // namespace zentrel::platform
