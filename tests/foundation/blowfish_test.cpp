/*
 * Checks the jxblfi block cipher at two levels. Word-level Encipher and Decipher are checked
 * against known vectors, and EncipherBlocks and DecipherBlocks against their byte layout. The
 * static EncryptBuffer and DecryptBuffer helpers are checked for padding, refusals, logged errors
 * and the key length cap. Small helpers convert hex text into byte vectors and 32-bit words, and
 * vectors into the string8u keys and jxlist<uint8> buffers those helpers take. SetKey is checked
 * for resetting to the fresh tables before each key, and for leaving the state fresh on a null or
 * zero-length key. The buffer tests run under a log fixture so each can look for its exact error
 * line.
 */
#include "jx/foundation/blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "log_test_support.h"

using namespace jx;

namespace
{

// Reads two hex digits at a time; with an odd number of digits the last one is dropped, so "ABC"
// gives the single byte 0xAB.
std::vector<uint8> FromHex(const char* hex)
{
    std::vector<uint8> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(uint8(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

uint32 Word(const char* hex)
{
    // Takes exactly the first 8 hex digits as one big-endian word, so Word("0123456789ABCDEF") is
    // 0x01234567 and Word(text + 8) gives the second half.
    return uint32(std::stoul(std::string(hex, 8), nullptr, 16));
}

TEST(Blowfish, fresh_state_holds_the_digits_of_pi)
{
    // A default-constructed state already holds its initial tables with no key; the checks cover
    // the first and last P entries and entries from S boxes 0, 1 and 3.
    const jxblfi state;
    EXPECT_EQ(state.P[0], 0x243F6A88u);
    EXPECT_EQ(state.P[17], 0x8979FB1Bu);
    EXPECT_EQ(state.S[0][0], 0xD1310BA6u);
    EXPECT_EQ(state.S[1][0], 0x4B7A70E9u);
    EXPECT_EQ(state.S[3][255], 0x3AC372E6u);
}

// Eric Young's published test vectors; key, plaintext and ciphertext as
// big-endian words, so the halves are (first 4 bytes, last 4 bytes).
struct EcbCase { const char* key; const char* plain; const char* cipher; };
// Each row holds 16 hex digits per field: FromHex makes the key 8 bytes, and Word splits plaintext
// and ciphertext into left and right halves.
const EcbCase kEcbCases[] = {
    // key                 plaintext            ciphertext
    { "0000000000000000", "0000000000000000", "4EF997456198DD78" },
    { "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A" },
    { "3000000000000000", "1000000000000001", "7D856F9A613063F2" },
    { "1111111111111111", "1111111111111111", "2466DD878B963C9D" },
    { "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096" },
    { "1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7" },
    { "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D" },
    { "7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B" },
    { "0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0" },
    { "07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4" },
    { "3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB" },
    { "04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A" },
    { "0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918" },
    { "0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98" },
    { "43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5" },
    { "07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79" },
    { "04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3" },
    { "37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969" },
    { "1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B" },
    { "584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E" },
    { "025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD" },
    { "49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019" },
    { "4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3" },
    { "49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5" },
    { "018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778" },
    { "1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201" },
    { "0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2" },
    { "1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE" },
    { "E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D" },
    { "0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4" },
    { "FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC" },
    { "0123456789ABCDEF", "0000000000000000", "245946885754369A" },
    { "FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A" },
};

TEST(Blowfish, published_vectors_on_words)
{
    for (const EcbCase& c : kEcbCases)
    {
        SCOPED_TRACE(c.key);
        const std::vector<uint8> key = FromHex(c.key);
        // A new state for each row, so no earlier key affects the result.
        jxblfi state;
        state.SetKey(key.data(), int32(key.size()));

        uint32 left = Word(c.plain);
        uint32 right = Word(c.plain + 8);
        state.Encipher(left, right);
        EXPECT_EQ(left, Word(c.cipher));
        EXPECT_EQ(right, Word(c.cipher + 8));

        // Deciphering with the same keyed state must restore both halves exactly.
        state.Decipher(left, right);
        EXPECT_EQ(left, Word(c.plain));
        EXPECT_EQ(right, Word(c.plain + 8));
    }
}

TEST(Blowfish, published_vectors_for_key_lengths_1_to_24)
{
    // Keys are the first n bytes of one 24-byte key; plaintext FEDCBA9876543210.
    const std::vector<uint8> key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    // kWant[n - 1] is the ciphertext for a key made of the first n bytes.
    const char* kWant[24] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
        "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
        "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
        "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
        "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    for (int n = 1; n <= 24; ++n)
    {
        SCOPED_TRACE(n);
        jxblfi state;
        // SetKey is given the full buffer but only a length of n, so only the first n bytes may be
        // used.
        state.SetKey(key.data(), n);
        uint32 left = 0xFEDCBA98u;
        uint32 right = 0x76543210u;
        state.Encipher(left, right);
        EXPECT_EQ(left, Word(kWant[n - 1]));
        EXPECT_EQ(right, Word(kWant[n - 1] + 8));
    }
}

// Checks that EncipherBlocks reads and writes each 32-bit half low byte first.
TEST(Blowfish, blocks_are_little_endian_halves)
{
    // Key FEDCBA9876543210, words (0x01234567, 0x89ABCDEF) -> (0x0ACEAB0F,
    // 0xC6A0A28D): in the buffer each word is stored low byte first.
    const std::vector<uint8> key = FromHex("FEDCBA9876543210");
    jxblfi state;
    state.SetKey(key.data(), int32(key.size()));

    // The word 0x01234567 stored low byte first is 67 45 23 01; the block is repeated so the two
    // copies can be compared after enciphering.
    std::vector<uint8> block = FromHex("67452301EFCDAB89" "67452301EFCDAB89");
    // The length is in bytes: 16 here, so two 8-byte blocks.
    state.EncipherBlocks(block.data(), block.size());
    // Both identical input blocks give identical output blocks, so each block is enciphered on its
    // own.
    EXPECT_EQ(block, FromHex("0FABCE0A8DA2A0C6" "0FABCE0A8DA2A0C6")); // ECB: no chaining

    state.DecipherBlocks(block.data(), block.size());
    EXPECT_EQ(block, FromHex("67452301EFCDAB89" "67452301EFCDAB89"));
}

TEST(Blowfish, key_bytes_are_unsigned_and_set_key_starts_fresh)
{
    // 0xFF bytes must not sign-extend into the key words: the vector for the
    // all-ones key holds, also when a state is keyed a second time.
    const uint8 kOnes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8 kOther[3] = {1, 2, 3};
    jxblfi state;
    state.SetKey(kOther, 3);
    // Keying a second time must start again from the fresh tables; otherwise the result would
    // depend on the earlier key {1, 2, 3} and miss the all-ones vector.
    state.SetKey(kOnes, 8);
    uint32 left = 0xFFFFFFFFu;
    uint32 right = 0xFFFFFFFFu;
    state.Encipher(left, right);
    EXPECT_EQ(left, 0x51866FD5u);
    EXPECT_EQ(right, 0xB85ECB8Au);
}

TEST(Blowfish, empty_key_leaves_the_state_fresh)
{
    const jxblfi fresh;
    const uint8 kKey[1] = {7};
    jxblfi state;
    state.SetKey(kKey, 1);
    // A null key and a zero length both leave the state byte-for-byte equal to a fresh one, even
    // after it held a key; memcmp compares the whole object.
    state.SetKey(nullptr, 8);
    EXPECT_EQ(memcmp(&state, &fresh, sizeof(jxblfi)), 0);
    state.SetKey(kKey, 1);
    state.SetKey(kKey, 0);
    EXPECT_EQ(memcmp(&state, &fresh, sizeof(jxblfi)), 0);
}

string8u Key(const std::vector<uint8>& bytes)
{
    // The length is passed explicitly so zero bytes inside the key are kept.
    return string8u(bytes.size(), reinterpret_cast<const char*>(bytes.data()));
}

jxlist<uint8> Buffer(const std::vector<uint8>& bytes)
{
    jxlist<uint8> out;
    out.AppendRange(bytes.data(), bytes.size());
    return out;
}

std::vector<uint8> Bytes(const jxlist<uint8>& buffer)
{
    return std::vector<uint8>(buffer.begin(), buffer.end());
}

// Every test runs in its own folder with its own "jx.log".
class BlowfishBuffer : public jxtest::log_fixture
{
protected:
    // Plain substring search over everything this test has logged so far.
    bool Logged(const std::string& text) const { return log_text().find(text) != std::string::npos; }
};

TEST_F(BlowfishBuffer, enciphers_published_vector_in_buffer_layout)
{
    const string8u key = Key(FromHex("FEDCBA9876543210"));
    jxlist<uint8> buffer = Buffer(FromHex("67452301EFCDAB89"));
    // On one whole block the buffer helper gives the same bytes as EncipherBlocks for this key and
    // block.
    jxblfi::EncryptBuffer(buffer, key);
    EXPECT_EQ(Bytes(buffer), FromHex("0FABCE0A8DA2A0C6"));
    EXPECT_TRUE(jxblfi::DecryptBuffer(buffer, key));
    EXPECT_EQ(Bytes(buffer), FromHex("67452301EFCDAB89"));
}

TEST_F(BlowfishBuffer, pads_to_whole_blocks_with_zeros)
{
    const string8u key("secret");
    const std::vector<uint8> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    jxlist<uint8> buffer = Buffer(plain);
    // Checked up front because the buffer must grow to 16 bytes in place; 64 bytes of capacity
    // leave room for that.
    ASSERT_EQ(buffer.Capacity(), 64u);
    // 13 bytes are rounded up to the next multiple of 8, giving 16, and the three added bytes are
    // zeros.
    jxblfi::EncryptBuffer(buffer, key);
    EXPECT_EQ(buffer.Count(), 16u);
    EXPECT_NE(Bytes(buffer), plain);

    // Decryption does not strip the padding: the result is the 13 original bytes followed by three
    // zeros.
    EXPECT_TRUE(jxblfi::DecryptBuffer(buffer, key));
    std::vector<uint8> want = plain;
    want.insert(want.end(), {0, 0, 0});
    EXPECT_EQ(Bytes(buffer), want);

    // Whole blocks and empty buffers gain nothing.
    jxlist<uint8> whole = Buffer(std::vector<uint8>(24, 0x5A));
    // 24 is already a multiple of 8, so no padding is added; an empty buffer stays empty, and
    // decrypting it still succeeds.
    jxblfi::EncryptBuffer(whole, key);
    EXPECT_EQ(whole.Count(), 24u);
    jxlist<uint8> empty;
    jxblfi::EncryptBuffer(empty, key);
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_TRUE(jxblfi::DecryptBuffer(empty, key));
}

TEST_F(BlowfishBuffer, a_wrong_key_deciphers_to_garbage_without_complaint)
{
    const std::vector<uint8> plain(16, 0x33);
    jxlist<uint8> buffer = Buffer(plain);
    jxblfi::EncryptBuffer(buffer, string8u("right key"));
    // DecryptBuffer has no way to tell a wrong key from the right one: it returns true and keeps
    // the size, but the bytes no longer match the plaintext.
    EXPECT_TRUE(jxblfi::DecryptBuffer(buffer, string8u("wrong key")));
    EXPECT_EQ(buffer.Count(), 16u);
    EXPECT_NE(Bytes(buffer), plain);
}

TEST_F(BlowfishBuffer, refuses_a_partial_block_or_an_empty_key)
{
    const std::vector<uint8> twelve = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    jxlist<uint8> buffer = Buffer(twelve);
    // 12 is not a multiple of 8, so DecryptBuffer refuses, leaves the bytes untouched and logs the
    // length it was given.
    EXPECT_FALSE(jxblfi::DecryptBuffer(buffer, string8u("key")));
    EXPECT_EQ(Bytes(buffer), twelve);
    EXPECT_TRUE(Logged("ERROR:  (wrong size for dc(12)\n"));

    // An empty key would make the key schedule divide by zero: refused,
    // and the buffer stays as it was (no padding either).
    const string8u no_key{};
    jxlist<uint8> thirteen = Buffer(std::vector<uint8>(13, 0x11));
    jxblfi::EncryptBuffer(thirteen, no_key);
    EXPECT_EQ(Bytes(thirteen), std::vector<uint8>(13, 0x11));
    EXPECT_TRUE(Logged("ERROR:  (empty key for ec)\n"));
    jxlist<uint8> sixteen = Buffer(std::vector<uint8>(16, 0x22));
    EXPECT_FALSE(jxblfi::DecryptBuffer(sixteen, no_key));
    EXPECT_EQ(Bytes(sixteen), std::vector<uint8>(16, 0x22));
    EXPECT_TRUE(Logged("ERROR:  (empty key for dc)\n"));
}

TEST_F(BlowfishBuffer, only_the_first_255_key_bytes_count)
{
    // Byte i is 1 + i % 200, so the values run 1 to 200 and then start again at 1, and no byte is
    // zero.
    std::vector<uint8> long_key(300);
    for (size_t i = 0; i < long_key.size(); ++i)
        long_key[i] = uint8(1 + i % 200);
    std::vector<uint8> other_tail = long_key;
    // Byte 260 lies past the first 255 bytes; byte 50 lies inside them.
    other_tail[260] ^= 0x40;
    std::vector<uint8> other_head = long_key;
    other_head[50] ^= 0x40;

    const std::vector<uint8> plain(32, 0xC4);
    jxlist<uint8> a = Buffer(plain);
    jxlist<uint8> b = Buffer(plain);
    jxlist<uint8> c = Buffer(plain);
    jxblfi::EncryptBuffer(a, Key(long_key));
    jxblfi::EncryptBuffer(b, Key(other_tail));
    jxblfi::EncryptBuffer(c, Key(other_head));
    // Changing only byte 260 gives the same ciphertext, while changing byte 50 gives a different
    // one, so only the first 255 key bytes are used.
    EXPECT_EQ(Bytes(a), Bytes(b));
    EXPECT_NE(Bytes(a), Bytes(c));
}

} // namespace
