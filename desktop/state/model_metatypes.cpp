/*
 * Defines, for each listed type, the function that returns its Qt metatype id, registering the
 * type on first use.
 */
#include "desktop/state/model_metatypes.hpp"

// Registered under the name the list gives, as Q_DECLARE_METATYPE does.
#define MW_DEFINE_MODEL_METATYPE(TYPE)                                     \
  int QMetaTypeId<TYPE>::qt_metatype_id() {                                \
    Q_CONSTINIT static QBasicAtomicInt id = Q_BASIC_ATOMIC_INITIALIZER(0); \
    if (const int known = id.loadAcquire()) return known;                  \
    const int registered = qRegisterMetaType<TYPE>(#TYPE);                 \
    id.storeRelease(registered);                                           \
    return registered;                                                     \
  }
// Two threads may both register on a first call; Qt gives both the same id.
MW_MODEL_METATYPES(MW_DEFINE_MODEL_METATYPE)
#undef MW_DEFINE_MODEL_METATYPE
