// Keyboard state: virtual keys mapped to the game's key numbers (set-1 scan
// codes), with what is held, newly pressed and repeated.
#include <cstring>

#include "shell_private.h"

namespace {

// Indexed by virtual key. Keys without an entry map to 0 and so share that one slot in the state
// tables below.
vx_uint8 g_key_map[256];
// The three state tables are indexed by key number, not by virtual key.
vx_uint32 g_held[256];
// Set when a key goes from up to down; cleared by its release or by a once or auto query.
vx_uint32 g_pressed[256];
// Set by each down event, including those sent while a key stays held, and cleared by any valid
// query.
vx_uint32 g_repeated[256];

namespace vk = quon::host::vk;

struct KeyRange {
    vx_uint32 first_vk;
    vx_uint8 first_key;
    int count;
};

// Runs of virtual keys with consecutive key numbers.
constexpr KeyRange kRanges[] = {
    {vk::kEscape, 1, 1},
    {vk::k0 + 1, 2, 9}, // 1 to 9
    {vk::k0, 11, 1},
    {vk::kSubtract, 12, 1},
    {vk::kBack, 14, 1},
    {vk::kTab, 15, 1},
    {vk::kReturn, 28, 1},
    {vk::kControl, 29, 1},
    {vk::kLShift, 42, 1},
    {vk::kRShift, 54, 1},
    {vk::kDecimal, 52, 1},
    {vk::kDivide, 53, 1},
    {vk::kMultiply, 55, 1},
    {vk::kSpace, 57, 1},
    {vk::kF1, 59, 10}, // F1 to F10
    {vk::kNumLock, 69, 1},
    {vk::kHome, 71, 1},
    {vk::kNumpad0 + 7, 71, 1},
    {vk::kUp, 72, 1},
    {vk::kNumpad0 + 8, 72, 1},
    {vk::kPrior, 73, 1},
    {vk::kNumpad0 + 9, 73, 1},
    {vk::kLeft, 75, 1},
    {vk::kNumpad0 + 4, 75, 1},
    {vk::kRight, 77, 1},
    {vk::kNumpad0 + 6, 77, 1},
    {vk::kAdd, 78, 1},
    {vk::kEnd, 79, 1},
    {vk::kNumpad0 + 1, 79, 1},
    {vk::kDown, 80, 1},
    {vk::kNumpad0 + 2, 80, 1},
    {vk::kNext, 81, 1},
    {vk::kNumpad0 + 3, 81, 1},
    {vk::kInsert, 82, 1},
    {vk::kDelete, 83, 1},
};

// The letters in keyboard rows, each row with consecutive key numbers.
constexpr struct {
    const char *letters;
    vx_uint8 first_key;
} kLetterRows[] = {
    {"QWERTYUIOP", 16},
    {"ASDFGHJKL", 30},
    {"ZXCVBNM", 44},
};

} // namespace

// Must run before KeyEvent, or all keys map to 0. A run counts both numbers up together: kF1 + 3
// gets 59 + 3 = 62.
vx_error KeyMapInit(void)
{
    std::memset(g_key_map, 0, sizeof g_key_map);
    std::memset(g_held, 0, sizeof g_held);
    std::memset(g_pressed, 0, sizeof g_pressed);
    std::memset(g_repeated, 0, sizeof g_repeated);
    for (const KeyRange &r : kRanges)
        for (int i = 0; i < r.count; i++)
            g_key_map[r.first_vk + i] = static_cast<vx_uint8>(r.first_key + i);
    // Capital letters serve as their own virtual keys: E is at index 2 of its row and gets 16 + 2
    // = 18.
    for (const auto &row : kLetterRows)
        for (int i = 0; row.letters[i]; i++)
            g_key_map[static_cast<unsigned char>(row.letters[i])] = static_cast<vx_uint8>(row.first_key + i);
    return VXE_OK;
}

vx_error KeyEvent(vx_uint32 virtual_key, vx_uint32 down)
{
    const vx_uint8 k = virtual_key < 256 ? g_key_map[virtual_key] : 0;
    // Tested before g_held is updated, since it needs the old state: a repeated down event is not
    // a new press.
    if (down && !g_held[k])
        g_pressed[k] = 1;
    g_held[k] = down;
    g_repeated[k] = down;
    if (!down)
        g_pressed[k] = 0;
    return VXE_OK;
}

vx_uint32 KeyQuery(vx_uint32 key, vx_uint32 repeat)
{
    if (repeat != REPEAT_HELD && repeat != REPEAT_ONCE && repeat != REPEAT_AUTO) {
        VxFailure("Unknown repeat type");
        return 0;
    }
    if (key >= 256) // no key has such a number
        return 0;
    vx_uint32 answer;
    switch (repeat) {
    case REPEAT_HELD:
        // A held query uses up the repeat but leaves the press for a later once query.
        g_repeated[key] = 0;
        return g_held[key];
    case REPEAT_ONCE:
        g_repeated[key] = 0;
        answer = g_pressed[key];
        g_pressed[key] = 0;
        return answer;
    // REPEAT_AUTO answers once for each down event since the last query, and drops the pending
    // press with it.
    default:
        g_pressed[key] = 0;
        answer = g_repeated[key];
        g_repeated[key] = 0;
        return answer;
    }
}
