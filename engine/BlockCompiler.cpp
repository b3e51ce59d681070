/*
 * Checks a script image before it runs and fills the caller's label table and per-command action
 * state list. CompileScript builds a Checker whose Run clears the variable store, labels and
 * states, declares the reserved variables and looks up each command's table row once. It then runs
 * six passes in a fixed order: block nesting, opener and closer counts, labels, remembered
 * variables, per-command checks and wizard loops. A pass stops everything by throwing a Failure,
 * which Run returns as the result. Labels must be gathered before the command checks, because
 * GoToLabel looks them up.
 */
#include "BlockCompiler.h"

#include <unordered_set>

#include "CommandTable.h"
#include "PredefinedNames.h"
#include "TextUtil.h"
#include "mEval.h"

namespace qv {

namespace {

// result is the failing command's index, or kCompileCountMismatch when openers and closers do not
// balance.
struct Failure {
    int32_t result;
    std::string message;
};

class Checker {
  public:
    // Holds references to the caller's variables, label table and state list and writes into them,
    // so those must outlive the checker.
    Checker(const TScriptImage& image, ScriptVariables& vars, std::vector<std::string>& labels,
            std::vector<std::string>& states)
        : img_(image), vars_(vars), labels_(labels), states_(states) {}

    TCompileResult Run() {
        // Starting from the reserved names only means that a variable declared by an earlier
        // compile cannot satisfy a check in this one.
        vars_.Store().Clear();
        labels_.clear();
        states_.clear();
        for (const char* name : ReservedVariableNames()) vars_.Store().SetValue(name, "");
        rows_.resize(img_.CommandCount());
        // A null row marks a name outside the command table; the passes skip such commands or
        // treat them as flow Other.
        for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = FindCommand(Name(i));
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
    // The flow kind of a command; names outside the command table are no-ops.
    TFlowKind Flow(size_t i) const { return rows_[i] ? rows_[i]->flow : TFlowKind::Other; }

    [[noreturn]] static void Fail(size_t i, const std::string& message) {
        throw Failure{static_cast<int32_t>(i), message};
    }

    // Declarations of the check are not script writes: they pass the protection
    // that a silent run gives the command line's overrides.
    void Declare(const std::string& name) {
        // Names are stored in upper case with an empty value; an empty name is ignored.
        if (!name.empty()) vars_.Store().SetValue(AsciiUpperCase(name), "");
    }

    void Require(size_t i, size_t k) {
        if (P(i, k).empty()) Fail(i, "Variable required");
    }

    // 1. Block pass: openers and closers nest properly.
    void BlockPass() {
        // depth counts every open block, for the LABEL rule. At each opener, the stacks record the
        // depths of the two other loop kinds, so a closer can tell whether it crosses another
        // kind's block. Example: for WHILE, IF, WEND the WHILE pushes (0,0), the IF raises ifDepth
        // to 1, and at WEND the pair (1,0) differs from (0,0), so the check fails.
        int depth = 0, ifDepth = 0, whileDepth = 0, repeatDepth = 0;
        bool wizard = false;
        std::vector<std::pair<int, int>> ifs, whiles, repeats;
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (!img_.IsEnabled(i)) continue;
            switch (Flow(i)) {
                case TFlowKind::If:
                    ++ifOpeners_, ++depth, ++ifDepth;
                    wizard = false;
                    ifs.emplace_back(whileDepth, repeatDepth);
                    break;
                case TFlowKind::WizardLoop:
                    ++ifOpeners_, ++depth;
                    // A wizard loop counts as an opener for the END balance but takes no slot on
                    // the if stack; an END met while the flag is set skips the if depth and stack
                    // check.
                    wizard = true;
                    break;
                case TFlowKind::End:
                    ++ends_, --depth;
                    if (wizard) break;
                    --ifDepth;
                    // With no open IF left on the stack, the block pass stops here.
                    if (ifs.empty()) return;
                    if (ifs.back() != std::make_pair(whileDepth, repeatDepth))
                        Fail(i, "IF conditional closed outside of LOOP scope");
                    ifs.pop_back();
                    break;
                case TFlowKind::Break:
                case TFlowKind::Continue:
                    // Break and Continue are allowed only while the running counts show some WHILE
                    // or REPEAT opened so far and not yet closed.
                    if (repeats_ == untils_ && whiles_ == wends_)
                        Fail(i, Name(i) + " not allowed outside of LOOP scope");
                    break;
                case TFlowKind::While:
                    ++whiles_, ++depth, ++whileDepth;
                    whiles.emplace_back(ifDepth, repeatDepth);
                    break;
                case TFlowKind::Wend:
                    ++wends_, --depth, --whileDepth;
                    if (whiles.empty()) return;
                    if (whiles.back() != std::make_pair(ifDepth, repeatDepth))
                        Fail(i, "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope");
                    whiles.pop_back();
                    break;
                case TFlowKind::Repeat:
                    ++repeats_, ++depth, ++repeatDepth;
                    repeats.emplace_back(ifDepth, whileDepth);
                    break;
                case TFlowKind::Until:
                    ++untils_, --depth, --repeatDepth;
                    if (repeats.empty()) return;
                    if (repeats.back() != std::make_pair(ifDepth, whileDepth))
                        Fail(i, "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope");
                    repeats.pop_back();
                    break;
                case TFlowKind::Label:
                    // Any open block, a wizard loop included, makes a LABEL here fail.
                    if (depth != 0)
                        Fail(i, "LABEL statements cannot be nested inside loops/conditionals");
                    break;
                default:
                    break;
            }
        }
    }

    // 2. Openers and closers balance.
    void CountChecks() const {
        // The kinds are compared in turn, IF first, so only the first mismatch is reported; END
        // must match IF and WIZARD LOOP openers together.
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
        // labels_ receives each label in upper case, in script order; labelSet_ is what GoToLabel
        // checks later.
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (Flow(i) != TFlowKind::Label) continue;
            const std::string label = P(i, 1);
            std::string upper = AsciiUpperCase(label);
            if (!labelSet_.insert(upper).second) Fail(i, "LABEL re-defined: " + label);
            labels_.push_back(std::move(upper));
        }
    }

    // 4. Remembered variables are declared up front.
    void RememberedVariables() {
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (!rows_[i] || rows_[i]->check != TCheck::SetVariable) continue;
            const std::string p1 = P(i, 1);
            // Disabled commands count here too. The name is the text before the marker, and it is
            // declared only when the text after the marker is exactly TRUE and the name is not
            // defined yet.
            const size_t marker = p1.find(kRememberMarker);
            if (marker == std::string::npos) continue;
            const std::string name = p1.substr(0, marker);
            if (p1.substr(marker + kRememberMarker.size()) == "TRUE" && !vars_.IsDefined(name))
                Declare(name);
        }
    }

    void CheckCondition(size_t i) {
        Require(i, 1);
        // Once parameter 1 is present, a parameter 2 of "5" skips the reference checks. Otherwise
        // the third operand is checked first, so when both are undefined the message names
        // parameter 3.
        if (P(i, 2) == "5") return;
        const bool first = vars_.IsDefinedReference(P(i, 1), false);
        const bool third = vars_.IsDefinedReference(P(i, 3), true);
        if (!third) Fail(i, "Variable not defined: " + P(i, 3));
        if (!first) Fail(i, "Variable not defined: " + P(i, 1));
    }

    static bool Bit(uint16_t mask, size_t k) { return (mask >> k) & 1u; }

    // The generic checks of a row: required parameters, variables that must exist,
    // then the declared results.
    void CheckMasks(size_t i, const TCommandInfo& row) {
        // Bit k of each mask stands for parameter k, and bit 0 is never read; for example,
        // required 0x0006 requires parameters 1 and 2.
        for (size_t k = 1; k < 16; ++k)
            if (Bit(row.required, k)) Require(i, k);
        for (size_t k = 1; k < 16; ++k)
            if (Bit(row.mustExist, k) && !vars_.IsDefined(P(i, k)))
                Fail(i, "Variable not defined: " + P(i, k));
        DeclareResults(i, row);
    }

    void DeclareResults(size_t i, const TCommandInfo& row) {
        for (size_t k = 1; k < 16; ++k)
            if (Bit(row.declared, k)) Declare(P(i, k));
    }

    // 5. Per-command checks, declarations and the action state list.
    void CommandChecks() {
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            // Every command gets exactly one state, in order, so states_ stays aligned with the
            // command indexes; disabled and unknown commands stay SKIP, and commands whose row has
            // kRecordsAction become FALSE.
            states_.push_back("SKIP");
            if (!img_.IsEnabled(i) || !rows_[i]) continue;
            const TCommandInfo& row = *rows_[i];
            CheckCommand(i, row);
            if (row.Has(kRecordsAction)) states_.back() = "FALSE";
        }
    }

    void CheckCommand(size_t i, const TCommandInfo& row) {
        switch (row.check) {
            case TCheck::Masks:
                return CheckMasks(i, row);
            case TCheck::Condition:
                return CheckCondition(i);
            case TCheck::SetVariable: {
                std::string name = P(i, 1);
                const size_t marker = name.find(kRememberMarker);
                // Everything from the remember marker on is cut, leaving the bare name to declare.
                if (marker != std::string::npos) name.erase(marker);
                if (name.empty()) Fail(i, "Variable required");
                return Declare(name);
            }
            case TCheck::Mathematics:
                // Parameter 4 is required unless parameter 3 is "13" or "14".
                if (P(i, 3) != "13" && P(i, 3) != "14") Require(i, 4);
                return DeclareResults(i, row);
            case TCheck::ParseString:
                if (P(i, 3).empty() && P(i, 4).empty()) Fail(i, "Variable required");
                return DeclareResults(i, row);
            case TCheck::SystemRestore:
                // When parameter 1 reads as false, nothing is checked or declared.
                if (!TextToBool(P(i, 1))) return;
                Require(i, 3);
                return DeclareResults(i, row);
            case TCheck::Expression:
                Require(i, 2);
                if (!IsValidExpression(P(i, 1)))
                    Fail(i,
                         "Syntax error in expression. Please review the help topic \"Evaluate "
                         "Expression\" for the correct syntax.");
                return DeclareResults(i, row);
            case TCheck::GoToLabel:
                // Matched in upper case against every label, including disabled ones, since
                // labelSet_ was filled from all commands.
                if (!labelSet_.count(AsciiUpperCase(P(i, 1))))
                    Fail(i, "LABEL undefined: " + P(i, 1));
                return;
            case TCheck::DisplayDialog:
                if (P(i, 1).empty()) Fail(i, "Dialog name not specified");
                if (!P(i, 4).empty() && !vars_.IsDefinedReference(P(i, 4), false))
                    Fail(i, "Variable not defined: " + P(i, 4));
                return DeclareResults(i, row);
            case TCheck::DeleteFiles:
                if (!TextToBool(P(i, 3)) && !TextToBool(P(i, 4)))
                    Fail(i, "At least one delete mode must be selected");
                return;
            case TCheck::InstallFiles:
                if (P(i, 3).empty())
                    Fail(i,
                         "A target folder must be specified for files that are being installed.\r"
                         "The value $TARGETDIR$ represents the destination folder chosen by the "
                         "user.");
                return;
            case TCheck::WebMediaBlock:
                return WebMediaBlock(i);
        }
    }

    void WebMediaBlock(size_t i) {
        std::string name = P(i, 1);
        // Only the part after the last backslash or colon is checked, so a path prefix is allowed;
        // for example "C:\Media\web?1" fails on the '?'.
        const size_t cut = name.find_last_of("\\:");
        if (cut != std::string::npos) name.erase(0, cut + 1);
        if (name.find_first_of("/*?\"<>|") != std::string::npos)
            Fail(i, "Web Media Block name must be a legal file name");
        // An empty name needs no URL; a named block must have parameter 2.
        if (!P(i, 1).empty() && P(i, 2).empty())
            Fail(i, "Web Media Block must have at least one download URL");
    }

    // 6. A wizard loop holds dialogs only.
    void WizardLoops() {
        // The first END after a WIZARD LOOP ends it; in between, only enabled commands with
        // DisplayDialog, Comment or Ignore flow are allowed.
        bool inside = false;
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (!img_.IsEnabled(i)) continue;
            const TFlowKind flow = Flow(i);
            if (flow == TFlowKind::WizardLoop) {
                inside = true;
            } else if (inside && flow == TFlowKind::End) {
                inside = false;
            } else if (inside && flow != TFlowKind::DisplayDialog && flow != TFlowKind::Comment &&
                       flow != TFlowKind::Ignore) {
                Fail(i, "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP");
            }
        }
    }

    const TScriptImage& img_;
    ScriptVariables& vars_;
    std::vector<std::string>& labels_;
    std::vector<std::string>& states_;
    std::vector<const TCommandInfo*> rows_;
    std::unordered_set<std::string> labelSet_;
    // Running counts shared by BlockPass, for the Break and Continue scope, and CountChecks.
    int ifOpeners_ = 0, ends_ = 0, whiles_ = 0, wends_ = 0, repeats_ = 0, untils_ = 0;
};

}  // namespace

TCompileResult CompileScript(const TScriptImage& image, ScriptVariables& vars,
                             std::vector<std::string>& labelTable,
                             std::vector<std::string>& actionStates) {
    return Checker(image, vars, labelTable, actionStates).Run();
}

}  // namespace qv
