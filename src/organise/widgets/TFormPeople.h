#pragma once
// The register window "People, Places and Events": the register's grid and navigator, the
// name, the birthday, the picture, the type of new records, loading a picture from a file or
// the webcam, and importing people from a vCard address book. Made once at start-up (it
// opens the register's tables) and hidden, not destroyed, when closed. User-interface
// thread only.

#include "VCardReader.h"

#include <QWidget>

#include <memory>

#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace telvaris {

class Catalogue;
class PeopleRegister;
class PeopleTableModel;
class RecordNavigator;

class TFormPeople : public QWidget {
    Q_OBJECT
public:
    // Makes the register on `catalogue` and opens its tables (FormCreate).
    explicit TFormPeople(Catalogue& catalogue, QWidget* parent = nullptr);
    ~TFormPeople() override;

    PeopleRegister& people() { return *m_people; }

    // "Take a picture": shows the webcam window modally, told to write its picture into the
    // given file. Until it is set the button stays disabled.
    void setTakePicture(std::function<void(const QString& targetPictureFile)> showWebcam);

    void LoadImageFromFile(const QString& path);
    void ImportPeopleFromAddressBook(const QList<VCardContact>& contacts);

    QTableView* grid() const { return m_DBGrid1; }
    QLineEdit* nameEdit() const { return m_DBEdit1; }
    QDateEdit* birthdayPicker() const { return m_DateTimePickerBirthday; }
    QLabel* picture() const { return m_DBImagePeople; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showEntry();
    void ButtonLoadImageClick();
    void ButtonTakePictureClick();
    void ButtonImportPeopleClick();

    std::unique_ptr<PeopleRegister> m_people;
    PeopleTableModel* m_entries = nullptr;
    QTableView* m_DBGrid1 = nullptr;
    RecordNavigator* m_DBNavigator1 = nullptr;
    QLineEdit* m_DBEdit1 = nullptr;
    QDateEdit* m_DateTimePickerBirthday = nullptr;
    QLabel* m_DBImagePeople = nullptr;
    QLineEdit* m_EditNewType = nullptr;
    QPushButton* m_takePicture = nullptr;
    std::function<void(const QString&)> m_showWebcam;
    QString m_pictureFolder;
    QString m_addressBookFolder;
    bool m_showing = false;
    bool m_newTypeTyped = false;
};

} // namespace telvaris
