#pragma once
// DSA key texts seen from outside: their numbers, and their public key as a PEM file for the openssl
// command, so tests can check signatures with another DSA implementation.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

#include "crypto/CommaText.h"

namespace tesser::testing {

// The hex numbers of a key text, in their order.
inline std::vector<std::string> Numbers(const std::string& text) {
  std::vector<std::string> numbers;
  for (const auto& item : SplitCommaText(text))
    if (item.rfind("VR:", 0) == 0) numbers.push_back(item.substr(3));
  return numbers;
}

// The public key as a PEM file that another DSA implementation can read, built from the key text alone.
inline void WritePublicPem(const std::string& key_text, const std::string& path) {
  const auto n = Numbers(key_text);
  ASSERT_EQ(n.size(), 4u);
  std::vector<BIGNUM*> bn(4, nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_GT(BN_hex2bn(&bn[i], n[i].c_str()), 0);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  ASSERT_TRUE(OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_FFC_Q, bn[0]));
  ASSERT_TRUE(OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_FFC_P, bn[1]));
  ASSERT_TRUE(OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_FFC_G, bn[2]));
  ASSERT_TRUE(OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PUB_KEY, bn[3]));
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
  EVP_PKEY* pkey = nullptr;
  ASSERT_EQ(EVP_PKEY_fromdata_init(ctx), 1);
  ASSERT_EQ(EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params), 1);
  BIO* out = BIO_new_file(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(PEM_write_bio_PUBKEY(out, pkey), 1);
  BIO_free(out);
  EVP_PKEY_free(pkey);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  for (BIGNUM* b : bn) BN_free(b);
}

}  // namespace tesser::testing
