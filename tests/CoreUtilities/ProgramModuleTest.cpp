/*
 * Loads program modules by name and checks the table of routines each one hands back, whose first
 * 32-bit field is its version. Failures go to a reporter set per test, which collects each text in
 * Reports for the tests to inspect; TearDown removes it again. A module is only mapped into the
 * process once something asks for it, is loaded once, and a missing file or a version mismatch
 * gives null with a single report per module.
 */
#include "CoreUtilities/ProgramModule.h"
#include "app/NetworkRoutines.h"
#include "app/PrintRoutines.h"
#include "numerics/LapackRoutines.h"
#include "platform/SoundRoutines.h"
#include "support/ProcessMaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by the reporter lambda installed in SetUp and cleared there before each test.
std::vector<std::string> Reports;

class ProgramModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        Reports.clear();
        SetModuleFailureReporter([](const std::string& text) { Reports.push_back(text); });
    }
    void TearDown() override { SetModuleFailureReporter(nullptr); }
};

TEST_F(ProgramModuleTest, AModuleIsMappedOnlyOnceAsked)
{
    // Neither the module nor its library may be mapped yet; this holds only while this test runs
    // before the other tests here, which load the lapack module.
    EXPECT_FALSE(SelfMapsFile("vellumor-lapack.so"));
    EXPECT_FALSE(SelfMapsFile("liblapack"));
    const LapackRoutines* lapack = GetLapackRoutines();
    ASSERT_NE(lapack, nullptr);
    EXPECT_EQ(lapack->version, kLapackRoutinesVersion);
    EXPECT_TRUE(SelfMapsFile("vellumor-lapack.so"));
    EXPECT_TRUE(SelfMapsFile("liblapack"));
    // The same table, without loading again.
    EXPECT_EQ(GetLapackRoutines(), lapack);
    EXPECT_TRUE(Reports.empty());
}

// Every module the build makes loads into a program of the same build: a
// sanitizer build too, whose modules must carry the same runtime.
TEST_F(ProgramModuleTest, EveryModuleOfTheBuildLoads)
{
    const struct {
        const char* name;
        int32_t version;
    } modules[] = {
        {"lapack", kLapackRoutinesVersion},
        {"sound", kSoundRoutinesVersion},
        {"network", kNetworkRoutinesVersion},
        {"print", kPrintRoutinesVersion},
    };
    for (const auto& m : modules) {
        // The third argument is the text the report begins with if the module cannot be used.
        const void* table = LoadProgramModule(m.name, m.version, "The module cannot be used");
        ASSERT_NE(table, nullptr) << m.name << ": " << (Reports.empty() ? std::string() : Reports.back());
        // Each table's first 32-bit field holds the version the module was built with.
        EXPECT_EQ(*static_cast<const int32_t*>(table), m.version) << m.name;
        EXPECT_TRUE(SelfMapsFile(ProgramModuleFile(m.name).c_str())) << m.name;
    }
    // Comparing with an empty vector prints any reports that were made.
    EXPECT_EQ(Reports, std::vector<std::string>{});
}

TEST_F(ProgramModuleTest, AMissingOrForeignModuleIsReportedOnceAndGivesNothing)
{
    const struct {
        const char* name;
        int32_t version;
        const char* whatFails;
        const char* reason;
    } cases[] = {
        {"absent", 1, "Nothing can be done", "vellumor-absent.so: cannot open shared object file"},
        {"lapack", kLapackRoutinesVersion + 1, "Matrices cannot be inverted",
         "vellumor-lapack.so is not the module this program was built with"},
    };
    // The module of the right version, loaded first, must not answer for
    // another version.
    ASSERT_NE(LoadProgramModule("lapack", kLapackRoutinesVersion, "Matrices cannot be inverted"), nullptr);
    // The cases cover a file that does not exist and the lapack module asked for at a version one
    // above its own.
    for (const auto& c : cases) {
        Reports.clear();
        EXPECT_EQ(LoadProgramModule(c.name, c.version, c.whatFails), nullptr) << c.name;
        // The second call must fail again without adding a report, so failures are reported once.
        EXPECT_EQ(LoadProgramModule(c.name, c.version, c.whatFails), nullptr) << c.name;
        ASSERT_EQ(Reports.size(), 1u) << c.name;
        // rfind from position 0 returning 0 means the report starts with the caller's text and a
        // colon.
        EXPECT_EQ(Reports[0].rfind(std::string(c.whatFails) + ": ", 0), 0u) << Reports[0];
        EXPECT_NE(Reports[0].find(c.reason), std::string::npos) << Reports[0];
    }
}

}  // namespace
