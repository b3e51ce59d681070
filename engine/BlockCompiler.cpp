#include "BlockCompiler.h"

#include <algorithm>
#include <map>
#include <set>

#include "TextUtil.h"
#include "mEval.h"

namespace qv {

namespace {

const char* const kReservedNames[] = {
    "ZEPH_TIMEOUT",
    "GPOPATH",
    "SETUPPATH",
    "NATIVE_ENGINE",
    "NATIVE_OLDLOG",
    "NATIVE_LOGGING",
    "NATIVE_ROLLBACK",
    "NATIVE_ERROR",
    "NATIVE_OVERWRITE",
    "NATIVE_OVERWRITE_OLDER",
    "NATIVE_PROGRESS",
    "DELAYUNTIL_APPLYCHANGES",
    "ZEPH_COMPRESSCACHE",
    "ZEPH_DISABLEROLLBACK",
    "ZEPH_DISABLEVISTARESTARTMANAGER",
    "IISHOST",
    "OVERRIDECACHE",
    "ZEPHLOGO",
    "TIME",
    "DATE",
    "NEWINSTANCE",
    "SELECTED",
    "WINDOWHANDLE",
    "EXEDIR",
    "EXEFILE",
    "UNINSTALLLINK",
    "ENGINECACHE",
    "COPYWEBLOCK",
    "ABORT",
    "SILENT",
    "LOGGED",
    "CMDLINE",
    "REBOOTNOW",
    "SFXPATH",
    "SFXFILE",
    "LASTERROR",
    "PROGRESSMODE",
    "CUSTOM_TASKBAR_PROGRESS_ENABLED",
    "CUSTOM_TASKBAR_PROGRESS_PERCENT",
    "CUSTOM_TASKBAR_PROGRESS_MAX",
    "PROGRESSTEXT",
    "PROGRESS",
    "LICENSE",
    "USERNAME",
    "USERCOMPANY",
    "REBOOTCOMPUTER",
    "RUNAPP",
    "WIZARD",
    "VERSION",
    "TARGETDIR",
    "STARTMENU",
    "ADVERTISE",
    "ALLUSERS",
    "COMPLETE",
    "MINIMUM",
    "PERSONALIZED",
    "GLASS",
    "MODIFY",
    "REPAIR",
    "REMOVE",
    "DATADIR",
    "PRODUCTCODE",
    "REVISIONCODE",
    "ROOTDIR",
    "MAINTENANCE",
    "NEWLINE",
    "NEEDSUPGRADE",
    "RECOMMENDEDUPGRADE",
    "TITLE",
    "COMPANY",
    "TEMPDIR",
    "SUPPORTDIR",
    "MSIFILE",
    "LANGUAGE",
    "ABORTONERROR",
    "ABORTEDONERROR",
    "SAVEDATA",
};

constexpr std::string_view kOrigin = "Compilation";
constexpr std::string_view kRememberMarker = "$ZEPH$ZEPH$";

struct Failure {
    int32_t result;
    std::string message;
};

class Checker {
  public:
    Checker(const TScriptImage& image, ScriptVariables& vars, std::vector<std::string>& labels,
            std::vector<std::string>& states)
        : img_(image), vars_(vars), labels_(labels), states_(states) {}

    TCompileResult Run() {
        vars_.Store().Clear();
        labels_.clear();
        states_.clear();
        for (const char* name : kReservedNames) vars_.SetVariable(name, "", kOrigin);
        try {
            BlockPass();
            CountChecks();
            Labels();
            RememberedVariables();
            CommandChecks();
            WizardLoops();
        } catch (const Failure& f) {
            return {f.result, f.message};
        }
        return {kCompileSuccess, "Script compiled successfully"};
    }

  private:
    std::string P(size_t i, size_t k) const { return GetParameter(img_, i, k); }
    const std::string& Name(size_t i) const { return img_.CommandNames[i]; }

    [[noreturn]] static void Fail(size_t i, const std::string& message) {
        throw Failure{static_cast<int32_t>(i), message};
    }

    void Declare(const std::string& name) {
        if (!name.empty()) vars_.SetVariable(AsciiUpperCase(name), "", kOrigin);
    }

    void Require(size_t i, size_t k) {
        if (P(i, k).empty()) Fail(i, "Variable required");
    }

    // 1. Block pass: openers and closers nest properly.
    void BlockPass() {
        int depth = 0, ifDepth = 0, whileDepth = 0, repeatDepth = 0;
        bool wizard = false;
        std::vector<std::pair<int, int>> ifs, whiles, repeats;
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (!img_.IsEnabled(i)) continue;
            const std::string& n = Name(i);
            if (n == "If") {
                ++ifOpeners_, ++depth, ++ifDepth;
                wizard = false;
                ifs.emplace_back(whileDepth, repeatDepth);
            } else if (n == "Wizard Loop") {
                ++ifOpeners_, ++depth;
                wizard = true;
            } else if (n == "End") {
                ++ends_, --depth;
                if (wizard) continue;
                --ifDepth;
                if (ifs.empty()) return;
                if (ifs.back() != std::make_pair(whileDepth, repeatDepth))
                    Fail(i, "IF conditional closed outside of LOOP scope");
                ifs.pop_back();
            } else if (n == "Break" || n == "Continue") {
                if (repeats_ == untils_ && whiles_ == wends_)
                    Fail(i, n + " not allowed outside of LOOP scope");
            } else if (n == "While") {
                ++whiles_, ++depth, ++whileDepth;
                whiles.emplace_back(ifDepth, repeatDepth);
            } else if (n == "Wend") {
                ++wends_, --depth, --whileDepth;
                if (whiles.empty()) return;
                if (whiles.back() != std::make_pair(ifDepth, repeatDepth))
                    Fail(i, "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope");
                whiles.pop_back();
            } else if (n == "Repeat") {
                ++repeats_, ++depth, ++repeatDepth;
                repeats.emplace_back(ifDepth, whileDepth);
            } else if (n == "Until") {
                ++untils_, --depth, --repeatDepth;
                if (repeats.empty()) return;
                if (repeats.back() != std::make_pair(ifDepth, whileDepth))
                    Fail(i, "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope");
                repeats.pop_back();
            } else if (n == "Label") {
                if (depth != 0)
                    Fail(i, "LABEL statements cannot be nested inside loops/conditionals");
            }
        }
    }

    // 2. Openers and closers balance.
    void CountChecks() const {
        const struct {
            int open, close;
            const char* word;
        } pairs[] = {
            {ifOpeners_, ends_, "END"}, {whiles_, wends_, "WEND"}, {repeats_, untils_, "UNTIL"}};
        for (const auto& p : pairs) {
            if (p.close < p.open)
                throw Failure{kCompileCountMismatch,
                              std::string("Insufficient ") + p.word + " statements"};
            if (p.close > p.open)
                throw Failure{kCompileCountMismatch,
                              std::string("Too many ") + p.word + " statements"};
        }
    }

    // 3. Labels are unique, ignoring case (disabled ones count too).
    void Labels() {
        std::set<std::string> seen;
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (Name(i) != "Label") continue;
            const std::string label = P(i, 1);
            if (!seen.insert(AsciiUpperCase(label)).second) Fail(i, "LABEL re-defined: " + label);
            labels_.push_back(AsciiUpperCase(label));
        }
    }

    // 4. Remembered variables are declared up front.
    void RememberedVariables() {
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (Name(i) != "Set Variable") continue;
            const std::string p1 = P(i, 1);
            const size_t marker = p1.find(kRememberMarker);
            if (marker == std::string::npos) continue;
            const std::string name = p1.substr(0, marker);
            if (p1.substr(marker + kRememberMarker.size()) == "TRUE" && !vars_.IsDefined(name))
                Declare(name);
        }
    }

    void CheckCondition(size_t i) {
        Require(i, 1);
        if (P(i, 2) == "5") return;
        const bool first = vars_.IsDefinedReference(P(i, 1), false);
        const bool third = vars_.IsDefinedReference(P(i, 3), true);
        if (!third) Fail(i, "Variable not defined: " + P(i, 3));
        if (!first) Fail(i, "Variable not defined: " + P(i, 1));
    }

    // 5. Per-command checks, declarations and the action state list.
    void CommandChecks() {
        static const std::set<std::string> declareFirst = {
            "Get Folder Location",   "Get INI File Settings", "Get XML File Settings",
            "Check File Version",    "Get System Settings",   "Get OS or SP Level",
            "Read Registry",         "Check Registry",        "Does File/Folder Exist",
            "Localization Variable", "Get Temporary File",    "Get IIS Property",
            "Get IIS Site List",     "Check Disk Space",      "IIS Anonymous User"};
        static const std::set<std::string> declareSecond = {
            "Is MSI Setup Installed", "Get File Version", "Get Environment",
            "Get IIS Site Index",     "Check Process",    "Get Component State",
            "Get Component Space"};
        static const std::set<std::string> mustExist = {"Convert Path", "Convert Case",
                                                        "Extract Path", "Replace String"};
        static const std::set<std::string> actions = {
            "Copy/Move Local Files", "Create Folder",       "Create Shortcut",
            "Advertised Shortcut",   "Edit INI File",       "Install Assembly",
            "Set Environment",       "Install Service",     "Install ODBC Driver",
            "Create ODBC DSN",       "Control Service",     "Write Registry",
            "Create File Type",      "Advertised File Type"};
        static const std::map<std::string, size_t> declareOnly = {
            {"Extract 7Zip Archive", 3}, {"Run Light Mode Setup", 2}, {"Terminate Process", 2},
            {"Apply Changes", 2},        {"Register Library", 3},     {"Run Program", 4},
            {"Run Program As", 8},       {"MessageBox", 5},           {"Apply Patch", 1}};

        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            states_.push_back("SKIP");
            if (!img_.IsEnabled(i)) continue;
            const std::string& n = Name(i);
            if (declareFirst.count(n)) {
                Require(i, 1);
                Declare(P(i, 1));
            } else if (declareSecond.count(n)) {
                Require(i, 2);
                Declare(P(i, 2));
            } else if (auto it = declareOnly.find(n); it != declareOnly.end()) {
                Declare(P(i, it->second));
            } else if (mustExist.count(n)) {
                if (!vars_.IsDefined(P(i, 1))) Fail(i, "Variable not defined: " + P(i, 1));
            } else if (actions.count(n)) {
                states_.back() = "FALSE";
            } else if (n == "Web Media Block") {
                WebMediaBlock(i);
            } else if (n == "Set Variable") {
                std::string name = P(i, 1);
                const size_t marker = name.find(kRememberMarker);
                if (marker != std::string::npos) name.erase(marker);
                if (name.empty()) Fail(i, "Variable required");
                Declare(name);
            } else if (n == "Mathematics") {
                if (P(i, 3) != "13" && P(i, 3) != "14") Require(i, 4);
                Declare(P(i, 4));
            } else if (n == "Read from Text File") {
                Require(i, 2);
                Declare(P(i, 2));
                Declare(P(i, 3));
            } else if (n == "Parse String") {
                if (P(i, 3).empty() && P(i, 4).empty()) Fail(i, "Variable required");
                Declare(P(i, 3));
                Declare(P(i, 4));
            } else if (n == "Find All Files") {
                Require(i, 4);
                Declare(P(i, 4));
            } else if (n == "Check Service") {
                Require(i, 3);
                Declare(P(i, 3));
            } else if (n == "System Restore") {
                if (TextToBool(P(i, 1))) {
                    Require(i, 3);
                    Declare(P(i, 3));
                }
            } else if (n == "Evaluate Expression") {
                Require(i, 2);
                if (!IsValidExpression(P(i, 1)))
                    Fail(i,
                         "Syntax error in expression. Please review the help topic \"Evaluate "
                         "Expression\" "
                         "for the correct syntax.");
                Declare(P(i, 2));
            } else if (n == "GoTo Label") {
                const std::string label = AsciiUpperCase(P(i, 1));
                if (std::find(labels_.begin(), labels_.end(), label) == labels_.end())
                    Fail(i, "LABEL undefined: " + P(i, 1));
            } else if (n == "If" || n == "Else If" || n == "While" || n == "Until") {
                CheckCondition(i);
            } else if (n == "Display Dialog") {
                if (P(i, 1).empty()) Fail(i, "Dialog name not specified");
                if (!P(i, 4).empty() && !vars_.IsDefinedReference(P(i, 4), false))
                    Fail(i, "Variable not defined: " + P(i, 4));
                Declare(P(i, 2));
            } else if (n == "Delete Files") {
                if (!TextToBool(P(i, 3)) && !TextToBool(P(i, 4)))
                    Fail(i, "At least one delete mode must be selected");
                states_.back() = "FALSE";
            } else if (n == "Install Files") {
                if (P(i, 3).empty())
                    Fail(i,
                         "A target folder must be specified for files that are being installed.\r"
                         "The value $TARGETDIR$ represents the destination folder chosen by the "
                         "user.");
                states_.back() = "FALSE";
            }
        }
    }

    void WebMediaBlock(size_t i) {
        std::string name = P(i, 1);
        const size_t cut = name.find_last_of("\\:");
        if (cut != std::string::npos) name.erase(0, cut + 1);
        if (name.find_first_of("/*?\"<>|") != std::string::npos)
            Fail(i, "Web Media Block name must be a legal file name");
        if (!P(i, 1).empty() && P(i, 2).empty())
            Fail(i, "Web Media Block must have at least one download URL");
    }

    // 6. A wizard loop holds dialogs only.
    void WizardLoops() {
        bool inside = false;
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (!img_.IsEnabled(i)) continue;
            const std::string& n = Name(i);
            if (n == "Wizard Loop") {
                inside = true;
            } else if (inside && n == "End") {
                inside = false;
            } else if (inside && n != "Display Dialog" && n != "Comment" && n != "Ignore") {
                Fail(i, "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP");
            }
        }
    }

    const TScriptImage& img_;
    ScriptVariables& vars_;
    std::vector<std::string>& labels_;
    std::vector<std::string>& states_;
    int ifOpeners_ = 0, ends_ = 0, whiles_ = 0, wends_ = 0, repeats_ = 0, untils_ = 0;
};

}  // namespace

std::span<const char* const> ReservedVariableNames() {
    return kReservedNames;
}

TCompileResult CompileScript(const TScriptImage& image, ScriptVariables& vars,
                             std::vector<std::string>& labelTable,
                             std::vector<std::string>& actionStates) {
    return Checker(image, vars, labelTable, actionStates).Run();
}

}  // namespace qv
