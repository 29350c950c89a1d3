#pragma once
// The catalogue as the window shows it: the three record sets (topics, groups, functions),
// how they are linked (the groups of the current topic; the functions of the current group
// while the binding is on), the program folder that holds their working copies, and the state
// of an exchange with the server in progress. No widgets: the window shows what this holds,
// routes the sets' after-scroll notifications here, and hears of the texts that follow the
// linking through CatalogueView.
//
// Everything here runs on the window's thread.
#include <functional>
#include <memory>
#include <string>

#include "catalogue/CatalogueDiff.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/WorkingCopies.h"

namespace kodrun {

class AppServerLink;
class ClientDataSet;
class Field;

// What the linking changes besides the sets' filters. Texts are CP1251.
class CatalogueView {
  public:
    virtual ~CatalogueView() = default;
    // The caption of the groups box: the current topic's NAMEMAX as it is.
    virtual void groupsCaptionChanged(const std::string& caption) = 0;
    // The tool-tip of the description pane.
    virtual void descriptionHintChanged(const std::string& hint) = 0;
};

class Catalogue {
  public:
    // The sets fetch through `link` (not owned; it outlives the catalogue).
    explicit Catalogue(AppServerLink& link);
    // The sets close as at program end if still open (see ClientDataSet's destructor).
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    AppServerLink& link() const { return link_; }
    ClientDataSet& set(CatalogueSet set) const;
    ClientDataSet& topics() const { return set(CatalogueSet::Topics); }
    ClientDataSet& groups() const { return set(CatalogueSet::Groups); }
    ClientDataSet& functions() const { return set(CatalogueSet::Functions); }

    // The fields the linking and the exchange read.
    Field& topicCode() const { return *topicCode_; }
    Field& topicName() const { return *topicName_; }
    Field& groupCode() const { return *groupCode_; }
    Field& functionCode() const { return *functionCode_; }
    Field& functionName() const { return *functionName_; }

    void setView(CatalogueView* view) { view_ = view; }

    // --- the linking -----------------------------------------------------------------------
    // The binding box: while on, the functions follow the current group.
    bool binding() const { return binding_; }
    void setBinding(bool on) { binding_ = on; }
    // The groups of the current topic, then the functions of the current group.
    void filterGroupsByTopic();
    // The functions of the current group while the binding is on (all of them otherwise),
    // and the description's tool-tip naming the function then current.
    void filterFunctionsByGroup();
    // The topics' current record changed: the groups caption, then filterGroupsByTopic().
    void topicChanged();
    // The groups' current record changed.
    void groupChanged() { filterFunctionsByGroup(); }
    // Makes the function with this CODE current, as a click in the lists would: with the
    // binding on, its topic and then its group first (their after-scroll runs the linking),
    // with the binding off the function alone. No filter is set here but by that linking.
    // False when the function is not among the functions then shown.
    bool jumpToFunction(double code, double codeTop, double codeObj);

    // --- the sets as a whole ---------------------------------------------------------------
    // Opens or closes topics, groups and functions, in this order. The first error ends it.
    void setActive(bool active);
    // Every set is open.
    bool allActive() const;
    // Binds each set to its working copy in the program folder, or clears the bindings.
    void bindWorkingCopies();
    void unbind();
    // At program end: each open set closes (a bound one writes its working copy, the three at
    // the same time) without the reset request; an error of one set does not stop the others
    // and goes to `report`, in the sets' order.
    void closeAtProgramEnd(const std::function<void(const std::string&)>& report);

    // --- the program folder ----------------------------------------------------------------
    // With its trailing separator; empty until the window has set it.
    void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    const std::string& programFolder() const { return programFolder_; }
    WorkingCopies workingCopies() const { return WorkingCopies(programFolder_); }
    // Carries out the commit of a refresh that a kill interrupted, or removes what a refresh
    // killed before its commit had staged, so that the working copies and the backups are
    // each one whole generation (util/FileGroupCommit.h). Raises the I/O error of a rename.
    void completeInterruptedRefresh() const;

    // --- an exchange in progress -----------------------------------------------------------
    // A connect run or a refresh lets window messages run while it works, so a click can come
    // in the middle of one; the exchange buttons ignore such clicks. Runs nest (the connect
    // run presses the refresh button itself).
    class Run {
      public:
        explicit Run(Catalogue& catalogue) : catalogue_(catalogue) {
            if (catalogue_.runDepth_++ == 0 && catalogue_.ExchangeRunChanged)
                catalogue_.ExchangeRunChanged(true);
        }
        ~Run() {
            if (--catalogue_.runDepth_ == 0 && catalogue_.ExchangeRunChanged)
                catalogue_.ExchangeRunChanged(false);
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

      private:
        Catalogue& catalogue_;
    };
    bool exchangeInProgress() const { return runDepth_ > 0; }
    // Hears when the outermost run starts (true) and ends (false).
    std::function<void(bool inProgress)> ExchangeRunChanged;
    // The connect run's own press of the refresh button goes through once.
    class RefreshPress {
      public:
        explicit RefreshPress(Catalogue& catalogue) : catalogue_(catalogue) {
            catalogue_.refreshPress_ = true;
        }
        ~RefreshPress() { catalogue_.refreshPress_ = false; }  // an untaken press lapses
        RefreshPress(const RefreshPress&) = delete;
        RefreshPress& operator=(const RefreshPress&) = delete;

      private:
        Catalogue& catalogue_;
    };
    // True once for a press made by the run (and takes it), false for any other click.
    bool takeRefreshPress();

    // --- what the last refresh changed -----------------------------------------------------
    // The refresh compares the fresh functions with those held before it (`hadFunctions`:
    // the functions set was open then) and hands the result here; RefreshCompared hears it.
    void setRefreshChanges(CatalogueChanges changes, bool hadFunctions);
    const CatalogueChanges& refreshChanges() const { return refreshChanges_; }
    bool refreshHadFunctions() const { return refreshHadFunctions_; }
    std::function<void()> RefreshCompared;

  private:
    AppServerLink& link_;
    std::unique_ptr<ClientDataSet> sets_[3];
    Field* topicCode_ = nullptr;
    Field* topicName_ = nullptr;
    Field* groupCode_ = nullptr;
    Field* functionCode_ = nullptr;
    Field* functionName_ = nullptr;
    CatalogueView* view_ = nullptr;
    bool binding_ = true;
    std::string programFolder_;
    int runDepth_ = 0;
    bool refreshPress_ = false;
    CatalogueChanges refreshChanges_;
    bool refreshHadFunctions_ = false;
};

}  // namespace kodrun
