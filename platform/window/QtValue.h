#pragma once
// A Qt value (QFont, QImage, QRegion) held through a pointer, so that a header can carry one
// with a forward declaration of the Qt class only and Qt's headers stay out of the files
// that include it. It behaves as the value itself: copies copy the value (cheap, Qt shares
// the data), and it always holds one (default-constructed at first). The members are defined
// and instantiated for the types in use by platform/window/GdiObjects.cpp. UI thread only,
// as the values it holds.

template <class T>
class QtValue {
public:
    QtValue();
    QtValue(const QtValue& other);
    QtValue& operator=(const QtValue& other);
    QtValue& operator=(const T& value);
    ~QtValue();

    T& operator*() { return *m_pValue; }
    const T& operator*() const { return *m_pValue; }
    T* operator->() { return m_pValue; }
    const T* operator->() const { return m_pValue; }

private:
    T* m_pValue;  // owned, never null
};
