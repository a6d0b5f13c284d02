// Instantiation of database objects through InterfacePtr.
#include "host/core/database.h"

IPMUnknown* InstantiateInterface(IDataBase* db, UID uid, PMIID iid) {
    if (db == nullptr || uid == kInvalidUID) return nullptr;
    return db->Instantiate(uid, iid);
}
