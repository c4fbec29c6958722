// The Windows Firewall's COM interfaces (the manager, the policy, the current
// profile and its authorised applications), served in-process from the
// firewall model in state.db: {enabled, exceptions not allowed, applications
// (path, name, enabled)}. `machine firewall ...` shows and changes the model
// and injects failures.
#pragma once

#include "host/com/com.h"

// Declares the firewall's COM surface as abstract IDispatch interfaces, together with enums and
// shared class and interface identifiers. Callers walk a chain. INetFwMgr hands out the local
// INetFwPolicy. The policy hands out an INetFwProfile, either the current one or one chosen by
// type. The profile hands out its INetFwAuthorizedApplications collection, whose entries are
// INetFwAuthorizedApplication objects keyed by process image file name. Properties come as
// get_/put_ pairs that return HRESULTs and pass results back through out pointers.
enum NET_FW_PROFILE_TYPE { NET_FW_PROFILE_DOMAIN = 0, NET_FW_PROFILE_STANDARD = 1, NET_FW_PROFILE_CURRENT = 2 };
enum NET_FW_IP_VERSION { NET_FW_IP_VERSION_V4 = 0, NET_FW_IP_VERSION_V6 = 1, NET_FW_IP_VERSION_ANY = 2 };
enum NET_FW_SCOPE { NET_FW_SCOPE_ALL = 0, NET_FW_SCOPE_LOCAL_SUBNET = 1, NET_FW_SCOPE_CUSTOM = 2 };
// These enumerators carry explicit values, unlike the other enums here, which count from zero: TCP
// and UDP use their IP protocol numbers.
enum NET_FW_IP_PROTOCOL { NET_FW_IP_PROTOCOL_TCP = 6, NET_FW_IP_PROTOCOL_UDP = 17 };

// Declared extern so that each file including this header refers to one shared definition of each
// identifier.
extern const CLSID CLSID_NetFwMgr;
extern const CLSID CLSID_NetFwAuthorizedApplication;
extern const IID IID_INetFwMgr;
extern const IID IID_INetFwPolicy;
extern const IID IID_INetFwProfile;
extern const IID IID_INetFwAuthorizedApplications;
extern const IID IID_INetFwAuthorizedApplication;

// These types are left incomplete: with only this header, a caller can receive these pointers from
// INetFwProfile and pass them on, but cannot call any method on them.
struct INetFwRemoteAdminSettings;
struct INetFwIcmpSettings;
struct INetFwOpenPorts;
struct INetFwServices;

// ProcessImageFileName holds the same path that the collection's Remove and Item take as their
// key.
struct INetFwAuthorizedApplication : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_ProcessImageFileName(BSTR* path) = 0;
    virtual HRESULT put_ProcessImageFileName(BSTR path) = 0;
    virtual HRESULT get_IpVersion(NET_FW_IP_VERSION* version) = 0;
    virtual HRESULT put_IpVersion(NET_FW_IP_VERSION version) = 0;
    virtual HRESULT get_Scope(NET_FW_SCOPE* scope) = 0;
    virtual HRESULT put_Scope(NET_FW_SCOPE scope) = 0;
    virtual HRESULT get_RemoteAddresses(BSTR* addresses) = 0;
    virtual HRESULT put_RemoteAddresses(BSTR addresses) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;

protected:
    // The destructor is protected and non-virtual, so no code can delete an object through this
    // interface pointer; its lifetime ends through IUnknown's Release.
    ~INetFwAuthorizedApplication() = default;
};

struct INetFwAuthorizedApplications : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Add(INetFwAuthorizedApplication* app) = 0;
    virtual HRESULT Remove(BSTR imageFileName) = 0;
    virtual HRESULT Item(BSTR imageFileName, INetFwAuthorizedApplication** app) = 0;
    // The name has two underscores because the property is _NewEnum, the COM convention for the
    // enumerator that scripting clients iterate with.
    virtual HRESULT get__NewEnum(IUnknown** newEnum) = 0;

protected:
    ~INetFwAuthorizedApplications() = default;
};

struct INetFwProfile : IDispatch {
    virtual HRESULT get_Type(NET_FW_PROFILE_TYPE* type) = 0;
    // VARIANT_BOOL values are VARIANT_TRUE (-1) and VARIANT_FALSE (0), not C++ bool.
    virtual HRESULT get_FirewallEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_FirewallEnabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT get_ExceptionsNotAllowed(VARIANT_BOOL* notAllowed) = 0;
    virtual HRESULT put_ExceptionsNotAllowed(VARIANT_BOOL notAllowed) = 0;
    virtual HRESULT get_NotificationsDisabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT put_NotificationsDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT get_RemoteAdminSettings(INetFwRemoteAdminSettings** settings) = 0;
    virtual HRESULT get_IcmpSettings(INetFwIcmpSettings** settings) = 0;
    virtual HRESULT get_GloballyOpenPorts(INetFwOpenPorts** ports) = 0;
    virtual HRESULT get_Services(INetFwServices** services) = 0;
    virtual HRESULT get_AuthorizedApplications(INetFwAuthorizedApplications** apps) = 0;

protected:
    ~INetFwProfile() = default;
};

struct INetFwPolicy : IDispatch {
    virtual HRESULT get_CurrentProfile(INetFwProfile** profile) = 0;
    virtual HRESULT GetProfileByType(NET_FW_PROFILE_TYPE type, INetFwProfile** profile) = 0;

protected:
    ~INetFwPolicy() = default;
};

struct INetFwMgr : IDispatch {
    virtual HRESULT get_LocalPolicy(INetFwPolicy** policy) = 0;
    virtual HRESULT get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) = 0;
    virtual HRESULT RestoreDefaults() = 0;
    // Both answers come back in caller-supplied VARIANTs rather than plain booleans, so the caller
    // initialises them first and clears them afterwards.
    virtual HRESULT IsPortAllowed(BSTR imageFileName, NET_FW_IP_VERSION version, LONG port, BSTR localAddress,
                                  NET_FW_IP_PROTOCOL protocol, VARIANT* allowed, VARIANT* restricted) = 0;
    virtual HRESULT IsIcmpTypeAllowed(NET_FW_IP_VERSION version, BSTR localAddress, BYTE type, VARIANT* allowed,
                                      VARIANT* restricted) = 0;

protected:
    ~INetFwMgr() = default;
};
