// The 64-bit mode: its view flag, its spelling, and the at-most-once switching
// of file-system redirection (with a recording switch in place of WoW64's).
#include <gtest/gtest.h>

#include <thread>

#include "Bitness.h"

namespace qv {
namespace {

// Counts calls to the recording switch. kPrevious is a fixed non-null address handed out as the
// saved state, so RecordRestore can check it gets back exactly that value.
int g_offs = 0, g_restores = 0;
bool g_switchWorks = true;
void* const kPrevious = &g_offs;

// When g_switchWorks is false it fails without counting and without setting previous.
bool RecordOff(void** previous) {
    if (!g_switchWorks) return false;
    ++g_offs;
    *previous = kPrevious;
    return true;
}

void RecordRestore(void* previous) {
    EXPECT_EQ(previous, kPrevious);
    ++g_restores;
}

class Redirection : public ::testing::Test {
  protected:
    // Every test starts with zero counts, a working switch and the recording pair installed.
    void SetUp() override {
        g_offs = g_restores = 0;
        g_switchWorks = true;
        InstallRedirectionSwitch(&RecordOff, &RecordRestore);
    }
    // Restoring Win32 mode keeps later tests from inheriting a 64-bit mode.
    void TearDown() override {
        InstallRedirectionSwitch(nullptr, nullptr);
        SetBitnessMode(kModeWin32);
    }
};

TEST_F(Redirection, StaysOnInWin32Mode) {
    SetBitnessMode(kModeWin32);
    { TRedirectionScope scope; }
    EXPECT_EQ(g_offs, 0);
    EXPECT_EQ(g_restores, 0);
}

// A nested scope on the same thread neither switches again nor restores. The worker thread makes
// its own off/restore pair (2 and 1), the outer end restores (2), and a fresh scope switches again
// (3 and 3).
TEST_F(Redirection, SwitchesOffOncePerThreadAndOnlyTheOuterScopeRestores) {
    SetBitnessMode("x64");
    {
        TRedirectionScope outer;
        {
            TRedirectionScope inner;
            EXPECT_EQ(g_offs, 1);
        }
        EXPECT_EQ(g_restores, 0);
        // Another thread has redirection of its own.
        std::thread([] { TRedirectionScope worker; }).join();
        EXPECT_EQ(g_offs, 2);
        EXPECT_EQ(g_restores, 1);
    }
    EXPECT_EQ(g_restores, 2);
    { TRedirectionScope again; }
    EXPECT_EQ(g_offs, 3);
    EXPECT_EQ(g_restores, 3);
}

// A failed switch is not counted, so after the later successful scope both counts are 1.
TEST_F(Redirection, ASwitchThatFailsIsNotRestored) {
    SetBitnessMode("ia64");
    g_switchWorks = false;
    { TRedirectionScope scope; }
    EXPECT_EQ(g_restores, 0);
    g_switchWorks = true;
    { TRedirectionScope scope; }  // a later scope still switches
    EXPECT_EQ(g_offs, 1);
    EXPECT_EQ(g_restores, 1);
}

TEST(BitnessMode, ViewFlagAndSpelling) {
    // With the first argument false the flag is 0 for every mode. With it true, Win32 gives 512
    // while x64 and ia64 both give 256.
    EXPECT_EQ(RegistryViewFlagFor(false, "x64"), 0u);
    EXPECT_EQ(RegistryViewFlagFor(false, kModeWin32), 0u);
    EXPECT_EQ(RegistryViewFlagFor(true, kModeWin32), 512u);
    EXPECT_EQ(RegistryViewFlagFor(true, "x64"), 256u);
    EXPECT_EQ(RegistryViewFlagFor(true, "ia64"), 256u);
    // Spelling is matched without regard to case; unknown or empty text gives an empty result.
    EXPECT_EQ(CanonicalBitnessMode("X64"), "x64");
    EXPECT_EQ(CanonicalBitnessMode("WIN32"), "Win32");
    EXPECT_EQ(CanonicalBitnessMode("IA64"), "ia64");
    EXPECT_EQ(CanonicalBitnessMode("x65"), "");
    EXPECT_EQ(CanonicalBitnessMode(""), "");
}

}  // namespace
}  // namespace qv
