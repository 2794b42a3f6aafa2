/*
 * Computes SHA-256 with one of two interchangeable round functions: portable C++, or the x86 SHA
 * extensions where the processor has them. A round function takes a state and a run of whole
 * 64-byte blocks and updates the state in place, so a message can be fed in several runs as long
 * as they come in order. Finish then adds the padding and the bit length and turns the state into
 * the digest. The joined and paired forms differ only in how they feed the whole blocks before
 * they reach Finish.
 */
#include "platform/trust/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zentrel::platform {
namespace {

// PlainRounds takes these one at a time, RoundGroup four at a time from index 4 * group, so both
// depend on the order.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Copied for each digest, because the round functions overwrite the state they are given.
constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using Rounds = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);

// bits must be 1 to 31; 0 would shift by 32, which is undefined for a 32-bit value.
uint32_t RotateRight(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

uint32_t LoadBigEndian(const uint8_t* bytes) {
  // Works at any alignment and on any host order: 01 02 03 04 gives 0x01020304. Widening first
  // keeps the shift into the top bit unsigned.
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void PlainRounds(uint32_t state[8], const uint8_t* blocks, size_t count) {
  for (size_t block = 0; block < count; ++block, blocks += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(blocks + 4 * i);
    // Each new word depends only on earlier ones, so the loop has to run upwards: w[16] comes from
    // w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
                          kRoundConstants[i] + w[i];
      const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The letters move down from h to a, so each takes its neighbour's value before that is
      // overwritten. t1 and t2 were computed from the old letters and must stay above this.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding the state from before the block chains the blocks together; unsigned sums wrap modulo
    // 2^32, as the algorithm needs.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
  }
}

#if defined(__x86_64__)
// The target attribute allows these instructions in single functions while the rest is built for
// any x86-64. The helpers are inlined into callers that name the same target, so the lanes need
// not pass through memory between calls.
#define ZENTREL_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline

// The rounds on the SHA extensions: the state as the lanes ABEF and CDGH, each group of
// four rounds two sha256rnds2, the message schedule of the next group computed while
// the rounds of this one run. One message's rounds wait on each other; two messages'
// rounds interleaved fill each other's waits (ShaExtensionRoundsTwo).
struct ShaLane {
  __m128i abef, cdgh;
  // The state at the start of the block, saved by BeginBlock and added back by EndBlock.
  __m128i abefBefore, cdghBefore;
  // A ring of the last sixteen schedule words; the words of group g sit at g % 4 and later ones
  // replace them in place.
  __m128i message[4];
};

ZENTREL_SHA_TARGET void LoadLane(ShaLane& lane, const uint32_t state[8]) {
  // The names give the lanes from high to low, so a, b, c, d loaded in memory order read as dcba.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  // Joins the low half of cdab (a, b) above the high half of efgh (e, f). The blend below takes c,
  // d from the high half of cdab and g, h from the low half of efgh.
  lane.abef = _mm_alignr_epi8(cdab, efgh, 8);
  lane.cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
}

ZENTREL_SHA_TARGET void StoreLane(const ShaLane& lane, uint32_t state[8]) {
  // Undoes LoadLane: reversing ABEF and swapping neighbours in CDGH puts each half where the blend
  // and the align can rebuild dcba and hgfe.
  const __m128i feba = _mm_shuffle_epi32(lane.abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(lane.cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

ZENTREL_SHA_TARGET void BeginBlock(ShaLane& lane, const uint8_t* block) {
  // Reverses the bytes inside each 32-bit word and keeps the words in place, the vector form of
  // LoadBigEndian.
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  lane.abefBefore = lane.abef;
  lane.cdghBefore = lane.cdgh;
  for (int i = 0; i < 4; ++i) {
    lane.message[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteOrder);
  }
}

ZENTREL_SHA_TARGET void RoundGroup(ShaLane& lane, int group) {
  __m128i& words = lane.message[group % 4];
  __m128i scheduled =
      _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
  // sha256rnds2 does two rounds with the two low words of scheduled and returns the new ABEF,
  // while the old ABEF becomes the new CDGH. The result therefore goes into lane.cdgh and the two
  // swap roles; the second call swaps them back.
  lane.cdgh = _mm_sha256rnds2_epu32(lane.cdgh, lane.abef, scheduled);
  if (group >= 3 && group < 15) {
    // The next group's words: message[(group + 1) % 4] holds sha256msg1 of theirs
    // sixteen rounds before.
    __m128i& next = lane.message[(group + 1) % 4];
    // Adds the w[i - 7] terms. In group 3, which prepares words 16 to 19, the align picks words 9
    // to 12 out of groups 2 and 3.
    next = _mm_add_epi32(next, _mm_alignr_epi8(words, lane.message[(group + 3) % 4], 4));
    // Adds the terms from w[i - 2]. Words 18 and 19 need the finished 16 and 17, which the
    // instruction makes itself from the sums, so the addition above has to come first.
    next = _mm_sha256msg2_epu32(next, words);
  }
  // Brings the two upper words down, as sha256rnds2 reads only the low two.
  scheduled = _mm_shuffle_epi32(scheduled, 0x0E);
  lane.abef = _mm_sha256rnds2_epu32(lane.abef, lane.cdgh, scheduled);
  // Starts the words of three groups ahead: group 1 turns words 0 to 3 into the first part of 16
  // to 19. It must follow the step above, which still reads the previous group's words unchanged.
  // After group 12 there are no more words to start.
  if (group >= 1 && group <= 12) {
    __m128i& previous = lane.message[(group + 3) % 4];
    previous = _mm_sha256msg1_epu32(previous, words);
  }
}

ZENTREL_SHA_TARGET void EndBlock(ShaLane& lane) {
  lane.abef = _mm_add_epi32(lane.abef, lane.abefBefore);
  lane.cdgh = _mm_add_epi32(lane.cdgh, lane.cdghBefore);
}

__attribute__((target("sha,ssse3,sse4.1"))) void ShaExtensionRounds(uint32_t state[8], const uint8_t* blocks,
                                                                   size_t count) {
  ShaLane lane;
  // The state stays in the lanes from block to block and is put back in order once, after the last
  // one.
  LoadLane(lane, state);
  for (size_t block = 0; block < count; ++block, blocks += 64) {
    BeginBlock(lane, blocks);
    // Unrolled whole, the message words stay in registers at every optimisation level.
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) RoundGroup(lane, group);
    EndBlock(lane);
  }
  StoreLane(lane, state);
}

__attribute__((target("sha,ssse3,sse4.1"))) void ShaExtensionRoundsTwo(uint32_t stateA[8], const uint8_t* blocksA,
                                                                      uint32_t stateB[8], const uint8_t* blocksB,
                                                                      size_t count) {
  // Both inputs must hold at least count whole blocks. The lanes share nothing, so each state ends
  // as ShaExtensionRounds alone would leave it.
  ShaLane a, b;
  LoadLane(a, stateA);
  LoadLane(b, stateB);
  for (size_t block = 0; block < count; ++block, blocksA += 64, blocksB += 64) {
    BeginBlock(a, blocksA);
    BeginBlock(b, blocksB);
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      RoundGroup(a, group);
      RoundGroup(b, group);
    }
    EndBlock(a);
    EndBlock(b);
  }
  StoreLane(a, stateA);
  StoreLane(b, stateB);
}
#undef ZENTREL_SHA_TARGET
#endif

// The rounds of what is left of a message after its first `done` whole blocks: its
// other whole blocks, then the tail, the 0x80 byte and the length in bits in one block
// or two; the digest from the state.
// messageLength: the whole message's, for its length in bits (bytes may be its last part).
Sha256Digest Finish(uint32_t state[8], const uint8_t* bytes, size_t length, size_t done, Rounds rounds,
                    uint64_t messageLength) {
  const size_t whole = length / 64;
  // The first done blocks are already in the state and must not be fed again.
  if (whole > done) rounds(state, bytes + done * 64, whole - done);
  // The zeros are the padding between the 0x80 byte and the length, so only those two are written.
  uint8_t tail[128] = {};
  const size_t rest = length - whole * 64;
  // With nothing left over, bytes may be null for an empty message, and memcpy must not be given a
  // null pointer even for zero bytes.
  if (rest != 0) std::memcpy(tail, bytes + whole * 64, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and eight length bytes must fit behind the rest: 55 + 1 + 8 fills one block
  // exactly, while 56 needs a second.
  const size_t tailBlocks = rest < 56 ? 1 : 2;
  const uint64_t bits = messageLength * 8;
  // Big-endian, lowest byte last: a 3-byte message has 24 bits, so tail[63] is 0x18 and the seven
  // bytes before it are 0.
  for (int i = 0; i < 8; ++i) tail[tailBlocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  rounds(state, tail, tailBlocks);
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<uint8_t>(state[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(state[i]);
  }
  return digest;
}

Sha256Digest Digest(const uint8_t* bytes, size_t length, Rounds rounds) {
  uint32_t state[8];
  std::memcpy(state, kInitialState, sizeof state);
  return Finish(state, bytes, length, 0, rounds, length);
}

// The digest of first followed by second, neither copied but for the one block that
// holds the end of first and the start of second.
Sha256Digest JoinedDigest(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength,
                          Rounds rounds) {
  uint32_t state[8];
  std::memcpy(state, kInitialState, sizeof state);
  // Finish sees only the last part of the message, so the full length is added up here for the
  // padding.
  const uint64_t total = uint64_t{firstLength} + secondLength;
  const size_t firstWhole = firstLength / 64;
  if (firstWhole != 0) rounds(state, first, firstWhole);
  const size_t carry = firstLength - firstWhole * 64;
  // With first ending on a block boundary, second can be hashed where it lies.
  if (carry == 0) return Finish(state, second, secondLength, 0, rounds, total);
  uint8_t block[64];
  std::memcpy(block, first + firstWhole * 64, carry);
  // For lengths 70 and 100, one block of first goes in, carry is 6 and take is 58; the shared
  // block is then full and 42 bytes of second are left for Finish.
  const size_t take = std::min(64 - carry, secondLength);
  if (take != 0) std::memcpy(block + carry, second, take);
  // Second ran out before the block was full, so this block is the end of the message and Finish
  // pads it.
  if (carry + take < 64) return Finish(state, block, carry + take, 0, rounds, total);
  rounds(state, block, 1);
  return Finish(state, second + take, secondLength - take, 0, rounds, total);
}

// The SHA extensions, with the SSSE3 and SSE4.1 shuffles and blends their rounds use,
// asked of the processor once.
// (Asked through cpuid: not every compiler's __builtin_cpu_supports knows "sha".)
bool HasShaExtensions() {
#if defined(__x86_64__)
  // A static local is set up once, even when several threads arrive together; later calls only
  // read it.
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // Both ecx bits are read before the next query, which overwrites the registers.
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return ssse3 && sse41 && (ebx & (1u << 29)) != 0;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace

Sha256Digest Sha256(const uint8_t* bytes, size_t length) {
#if defined(__x86_64__)
  if (HasShaExtensions()) return Digest(bytes, length, ShaExtensionRounds);
#endif
  return Digest(bytes, length, PlainRounds);
}

Sha256Digest Sha256Plain(const uint8_t* bytes, size_t length) { return Digest(bytes, length, PlainRounds); }

Sha256Digest Sha256Joined(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength) {
#if defined(__x86_64__)
  if (HasShaExtensions()) return JoinedDigest(first, firstLength, second, secondLength, ShaExtensionRounds);
#endif
  return JoinedDigest(first, firstLength, second, secondLength, PlainRounds);
}

std::array<Sha256Digest, 2> Sha256Pair(const uint8_t* first, size_t firstLength, const uint8_t* second,
                                       size_t secondLength) {
#if defined(__x86_64__)
  if (HasShaExtensions()) {
    // The whole blocks both messages have, side by side; the rest of each alone.
    uint32_t firstState[8], secondState[8];
    std::memcpy(firstState, kInitialState, sizeof firstState);
    std::memcpy(secondState, kInitialState, sizeof secondState);
    // Only blocks that both messages have can be paired: lengths 200 and 130 have 3 and 2 whole
    // blocks, so 2 run together and Finish takes the third of the first message alone.
    const size_t together = std::min(firstLength / 64, secondLength / 64);
    if (together != 0) ShaExtensionRoundsTwo(firstState, first, secondState, second, together);
    return {Finish(firstState, first, firstLength, together, ShaExtensionRounds, firstLength),
            Finish(secondState, second, secondLength, together, ShaExtensionRounds, secondLength)};
  }
#endif
  // Without the extensions the two digests are computed one after the other, with the same result.
  return {Sha256(first, firstLength), Sha256(second, secondLength)};
}

}  // namespace zentrel::platform
