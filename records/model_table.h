// The models of driver INF files. A model table (one per numeric id, kept by
// the component holder) reads the INF files of a folder with a line tokenizer
// and a state machine, keeps the models of each printer INF it accepts in a
// record, and makes one record current at a time for the callers' look-ups.
// The fixed texts of the files are in records/inf_model_texts.h.
#pragma once

#include <memory>
#include <vector>

#include "core/inf_line_reader.h"
#include "host/base/cstring.h"
#include "host/base/types.h"

// What a record keeps of its INF file, taken when the record is made.
struct ModelFileStatus {
    FILETIME creationTime{};
    FILETIME modifiedTime{};
    FILETIME accessTime{};
    ULONGLONG size = 0;
    DWORD attributes = 0;
    WCHAR fullName[MAX_PATH] = {};
};

// The five index-parallel lists of one INF's models: names, install-section
// headers and hardware ids (sorted together by name), and the first and second
// data values of each model.
struct ModelLists {
    CStringArray names, headers, hardwareIds, firstData, secondData;
};

// The models of one accepted INF file.
class CModelRecord {
public:
    // `infPath` names the file (its status is taken now); the four texts are the
    // table's: the second and third version values, the provider, the extra value.
    CModelRecord(const CString& infPath, const CString& secondVersion, const CString& thirdVersion,
                 const CString& provider, const CString& extraValue);
    virtual ~CModelRecord();
    CModelRecord(const CModelRecord&) = delete;
    CModelRecord& operator=(const CModelRecord&) = delete;

    virtual void GetFileStatus(ModelFileStatus& out) const;
    // Copies the first four lists over the record's and appends the fifth;
    // gives the fifth list's size before.
    virtual INT_PTR SetModelLists(const CStringArray& names, const CStringArray& headers,
                                  const CStringArray& hardwareIds, const CStringArray& firstData,
                                  const CStringArray& secondData);
    // The index of the first model of that name (exact), or -1.
    virtual int IndexOfModel(LPCWSTR name) const;
    // IndexOfModel; `counter` becomes counter + 1 when the model at index
    // + counter + 1 has the name too, else 0.
    virtual int FindModelOccurrence(LPCWSTR name, int* counter) const;

    const CString& GetInfPath() const { return infPath_; }
    const CString& GetSecondVersion() const { return secondVersion_; }
    const CString& GetThirdVersion() const { return thirdVersion_; }
    const CString& GetProvider() const { return provider_; }
    const CString& GetExtraValue() const { return extraValue_; }
    const ModelLists& GetLists() const { return lists_; }

protected:
    CString secondVersion_, thirdVersion_, provider_, extraValue_;
    ModelLists lists_;
    ModelFileStatus status_;
    CString infPath_;
};

class CModelRecordEx : public CModelRecord {
public:
    CModelRecordEx(const CString& infPath, const CString& secondVersion, const CString& thirdVersion,
                   const CString& provider, const CString& extraValue)
        : CModelRecord(infPath, secondVersion, thirdVersion, provider, extraValue) {}
    ~CModelRecordEx() override;
};

class CModelTable {
public:
    CModelTable();
    virtual ~CModelTable();
    CModelTable(const CModelTable&) = delete;
    CModelTable& operator=(const CModelTable&) = delete;

    // Prepares a table the holder has just made for `id`: no INF names, no
    // models-section names, no parse state. 0.
    virtual DWORD Init(UINT id);
    // Adds a model to the sorted lists when the page-description filter allows it.
    virtual void AddModel(const CString& name, const CString& header, const CString& hardwareId);
    // Reads one INF file into the parse fields: 1 when it is a printer INF
    // (and its provider is `expectedProvider`, without regard to case, when
    // one is given), else 0. A file that cannot be read gives 0 with a trace line.
    virtual int ParseInf(LPCWSTR infPath, LPCWSTR expectedProvider);
    // The header of the models section that a manufacturer line names; the
    // reader stands behind the models-section name.
    virtual void BuildSectionHeader(CInfLineReaderEx reader, CString& out, CString sectionName) = 0;
    // The page-description filters (properties INSTALLATION_SELECT and USBPCL).
    virtual int IsPclModelAllowed(const CString& name);
    virtual int IsPsModelAllowed(const CString& name);
    // Deletes every record and empties the lists of names. 0.
    virtual DWORD Clear();
    // Makes record `index` current for its file status and gives its model
    // names and (when `secondVersion` is given) its second version value. 1.
    virtual int GetRecordModels(CStringArray& out, int index, CString* secondVersion);
    // The provider / the INF file name of an accepted file: 1, or 0 and ""
    // past the end. `out` of GetInfName holds 260 characters.
    virtual int GetRecordText(int index, CString& out);
    virtual int GetInfName(int index, LPWSTR out);
    // The selected model's hardware id in lower case, "" when none is
    // selected; `out` holds 260 characters.
    virtual void GetSelectedHardwareId(LPWSTR out);
    // The modification time of the current file status, and this table's
    // minus the other's.
    virtual LONGLONG GetModifiedTime();
    virtual LONGLONG CompareModifiedTime(CModelTable* other);

    UINT GetId() const { return id_; }
    int GetSelectedIndex() const { return selected_; }
    INT_PTR GetRecordCount() const { return static_cast<INT_PTR>(records_.size()); }
    const CModelRecord* GetRecord(INT_PTR index) const;
    const CStringArray& GetInfNames() const { return infNames_; }
    const CStringArray& GetModelsSectionNames() const { return modelsSectionNames_; }
    const ModelLists& GetCurrentLists() const { return lists_; }
    const CString& GetProvider() const { return provider_; }
    const CString& GetSecondVersion() const { return secondVersion_; }
    const CString& GetThirdVersion() const { return thirdVersion_; }
    const CString& GetExtraValue() const { return extraValue_; }
    const ModelFileStatus& GetCurrentFileStatus() const { return fileStatus_; }
    LPCWSTR GetFolder() const { return folder_; }

protected:
    // The parse of one file's lines (ParseInf without the file).
    int ParseLines(const std::vector<std::u16string>& lines, LPCWSTR expectedProvider);
    CModelRecord& RecordAt(int index);

    UINT id_ = 0;
    int selected_ = -1;
    CString provider_;
    CString providerKey_;  // the strings key of a "%key%" provider during a parse
    CString secondVersion_, thirdVersion_, extraValue_;
    std::vector<std::unique_ptr<CModelRecord>> records_;
    CStringArray infNames_;
    CStringArray modelsSectionNames_;
    ModelFileStatus fileStatus_;
    ModelLists lists_;
    WCHAR folder_[MAX_PATH] = {};
    int extraCount_ = 0;
};

// The product table: the folder scan, the two look-ups that make a record
// current, and the models-section header.
class CModelTableEx : public CModelTable {
public:
    CModelTableEx();
    ~CModelTableEx() override;

    // Reads the INF files of a folder (a text, or a string resource number
    // below 65536) that match pattern 0 ("*.inf") or 1 ("oem*.inf"), keeping a
    // record per file the parser accepts with `expectedProvider`. The number
    // of files kept, or -1 when the folder cannot be entered.
    virtual int LoadFolder(LPCWSTR folder, LPCWSTR expectedProvider, int patternChoice);
    // The index of the first record that knows the model, which becomes
    // current; `infPath` (260 characters) gets its path. -1 when none.
    virtual int FindModel(LPCWSTR modelName, LPWSTR infPath);
    // FindModel with the record's second look-up: `more` is 1 when the
    // record lists the model again after the match.
    virtual int FindModelWithCount(LPCWSTR modelName, LPWSTR infPath, int* more);
    void BuildSectionHeader(CInfLineReaderEx reader, CString& out, CString sectionName) override;

protected:
    // Makes record `index` current (steps 2 to 4 of the look-ups).
    void MakeCurrent(int index, LPWSTR infPath);
};
