/*
 * Tests the recipient table model and the string column model. Each runs under
 * QAbstractItemModelTester, which fails the test on any break of the item-model contract. The
 * first slot drives one model through inserts, a cell update, replacing the whole list either by
 * messages only or by rows, and clearing. It counts rowsInserted, dataChanged and modelReset to
 * show which signal each change sends. The other slots check how a selection turns into a row mask
 * and the header of the single-column string model.
 */
#include "gui_test_support.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/widgets/string_column_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTest>

class TestRecipientModel : public QObject
{
    Q_OBJECT

private slots:
    // The tester watches every signal emitted by the model from here to the end of the slot.
    void modelKeepsItsContract()
    {
        CRecipient_Table_Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        // Inserting at 0 twice puts "1" above "2". Inserting at 99, past the end, places "3" at
        // row 2.
        model.InsertRow(0, {QStringLiteral("2"), QStringLiteral("b")});
        model.InsertRow(0, {QStringLiteral("1"), QStringLiteral("a")});
        model.InsertRow(99, {QStringLiteral("3"), {}});
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Number"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Message"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
        QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("3"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("b"));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Setting one row emits exactly one dataChanged.
        model.SetRow(1, QStringLiteral("9"), QStringLiteral("z"));
        QCOMPARE(changed.size(), 1);

        // A worker's result with the same rows: one dataChanged for the message column.
        CRecipient_List next = model.List();
        next.ApplyMessage(EApply_Mode::AllRows, QStringLiteral("M"));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // MessagesOnly keeps the rows. The single new dataChanged spans the message column from
        // (0,1) to (2,1) and no reset is sent.
        model.ReplaceList(std::move(next), CRecipient_Table_Model::CChange::MessagesOnly);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.last().at(0).toModelIndex(), model.index(0, 1));
        QCOMPARE(changed.last().at(1).toModelIndex(), model.index(2, 1));

        // Rows removed: a reset.
        next = model.List();
        // The mask {1, 0, 1} removes rows 0 and 2, leaving the row set to "9". A Rows replacement
        // is reported with one reset.
        next.RemoveRows({1, 0, 1});
        model.ReplaceList(std::move(next), CRecipient_Table_Model::CChange::Rows);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("9"));

        // A large list is released off this thread; the model is already empty.
        next = CRecipient_List{};
        // Rows are staged and then committed together before the list replaces the model's.
        for (int i = 0; i < 20000; ++i)
            next.StageRow({QString::number(i), {}});
        next.CommitStaged();
        model.ReplaceList(std::move(next), CRecipient_Table_Model::CChange::Rows);
        QCOMPARE(model.rowCount(), 20000);
        // Clear empties the model.
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // Six rows, a cell range over rows 1-2 and a whole-row selection of row 5 give the mask
    // 0,1,1,0,0,1.
    void selectionMaskFollowsRanges()
    {
        CRecipient_Table_Model model;
        for (int i = 0; i < 6; ++i)
            model.InsertRow(0, {QString::number(i), {}});
        QItemSelectionModel selection(&model);
        selection.select(QItemSelection(model.index(1, 0), model.index(2, 1)), QItemSelectionModel::Select);
        selection.select(model.index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(CRecipient_Table_Model::SelectionMask(&selection, 6), (CRow_Mask{0, 1, 1, 0, 0, 1}));
    }

    void stringColumnModelContract()
    {
        // The caption given to the constructor becomes the header of column 0.
        CString_Column_Model model(QStringLiteral("Selected Numbers"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetStrings({QStringLiteral("1"), QStringLiteral("2")});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Selected Numbers"));
    }
};

QTEST_MAIN(TestRecipientModel)
#include "test_recipient_model.moc"
