// SPDX-License-Identifier: MIT
// The markers of brisal's and gorvan's public interface, valid in C (C99 and
// later) and in C++. The libraries are built with hidden visibility: only the
// declarations marked BRISAL_EXPORT make their ABI.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BRISAL_EXPORT __attribute__((__visibility__("default")))
#else
#define BRISAL_EXPORT
#endif

// BRISAL_NODISCARD marks a function whose result reports a failure, so that
// callers are warned when they drop it.
#if defined(__cplusplus) && __cplusplus >= 201703L
#define BRISAL_NODISCARD [[nodiscard]]
#elif defined(__GNUC__) || defined(__clang__)
#define BRISAL_NODISCARD __attribute__((__warn_unused_result__))
#else
#define BRISAL_NODISCARD
#endif
