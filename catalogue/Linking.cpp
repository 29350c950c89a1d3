// The linking of the three lists: the groups follow the current topic, the functions follow
// the current group while the binding box is ticked. The groups box caption and the
// description's tool-tip follow as well.
#include <QCheckBox>
#include <QGroupBox>
#include <string>

#include "controls/DBMemo.h"
#include "engine/ClientDataSet.h"
#include "exchange/UserText.h"
#include "ui/TForm1.h"

namespace {

// A group box caption shows "&" as it is, not as a mnemonic marker.
QString PlainCaption(const QString& text) {
    QString caption = text;
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

}  // namespace

void TForm1::FilterGroupsByTopic() {
    ClientDataSetObj->setFiltered(false);
    if (ClientDataSetObj->active()) {
        ClientDataSetObj->setFilter("CODETOP=" + std::to_string(ClientDataSetTopCODE->AsInteger()));
        ClientDataSetObj->setFiltered(true);
    }
    FilterFunctionsByGroup();
}

void TForm1::FilterFunctionsByGroup() {
    ClientDataSetFunc->setFiltered(false);
    FuncInfo->setToolTip(QStringLiteral(u"Описание функции (процедуры)"));
    if (ClientDataSetFunc->active()) {
        if (CheckBox1->isChecked()) {
            ClientDataSetFunc->setFilter("CODEOBJ=" +
                                         std::to_string(ClientDataSetObjCODE->AsInteger()));
            ClientDataSetFunc->setFiltered(true);
        }
        // Named after the list has been narrowed: the function the user now sees as current.
        FuncInfo->setToolTip(QStringLiteral(u"Описание функции (процедуры): ") +
                             kodrun::FromCp1251(ClientDataSetFuncFUNCNAME->AsString()));
    }
}

void TForm1::ClientDataSetTopAfterScroll() {
    GroupBox1->setTitle(PlainCaption(kodrun::FromCp1251(ClientDataSetTopNAMEMAX->AsString())));
    FilterGroupsByTopic();
}

void TForm1::ClientDataSetObjAfterScroll() {
    FilterFunctionsByGroup();
}

void TForm1::CheckBox1Click() {
    FilterFunctionsByGroup();
}
