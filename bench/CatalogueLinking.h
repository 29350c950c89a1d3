#pragma once
// The catalogue's three record sets linked the way the main window links them, without any
// view: the topics' after-scroll narrows the groups to the current topic, the groups'
// after-scroll narrows the functions to the current group (binding on). The caption and the
// tool-tip that the window would set are kept as strings.
#include <string>

#include "engine/ClientDataSet.h"

namespace kodrun::bench {

class CatalogueLinking {
  public:
    CatalogueLinking();
    CatalogueLinking(const CatalogueLinking&) = delete;
    CatalogueLinking& operator=(const CatalogueLinking&) = delete;

    // Binds the sets to Top.cds, Obj.cds and Func.cds of the folder ("" unbinds them).
    void bind(const std::string& folder);
    // Opens topics, groups, functions in that order, then applies the linking once.
    void open();
    void close();  // as at program end: the three files written at the same time

    void filterGroupsByTopic();
    void filterFunctionsByGroup();

    ClientDataSet top;
    ClientDataSet obj;
    ClientDataSet func;
    std::string groupCaption;
    std::string funcInfoHint;

  private:
    Field& topCode_;
    Field& topName_;
    Field& objCode_;
    Field& funcName_;
};

}  // namespace kodrun::bench
