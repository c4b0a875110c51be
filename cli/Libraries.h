// The version each library the programs use reports at run time, for --version. A program lists
// the ones it is linked with; calling one pulls in nothing a program does not link already.
#pragma once

#include <fftw3.h>
#include <gmp.h>
#include <openssl/crypto.h>
#include <zlib.h>

#include <boost/version.hpp>
#include <string>
#include <string_view>

#include "cli/Version.h"

namespace morlan::cli {

inline Library Zlib() { return {"zlib", zlibVersion()}; }

inline Library OpenSsl() { return {"OpenSSL", OpenSSL_version(OPENSSL_VERSION_STRING)}; }

inline Library Gmp() { return {"GMP", gmp_version}; }

// FFTW names itself, then its build's options: "fftw-3.3.10-sse2-avx".
inline Library Fftw() {
  std::string_view version = fftw_version;
  if (version.starts_with("fftw-")) version.remove_prefix(5);
  return {"FFTW", std::string(version)};
}

// Boost is used for its headers only, so its version is the one compiled in.
inline Library Boost() {
  return {"Boost", std::to_string(BOOST_VERSION / 100000) + "." + std::to_string(BOOST_VERSION / 100 % 1000) + "." +
                       std::to_string(BOOST_VERSION % 100)};
}

}  // namespace morlan::cli
