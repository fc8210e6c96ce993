#pragma once
// The account records kept in the folder's WS.INI as sections "UNINSTALL" + n, n = 1, 2, ... without
// gaps: the first n without a Software ends every list. The New fields are never stored; loading derives
// them from the alias sections (LoopbackMap.h). A server field that holds "ERROR" (the detectors' mark
// for a missing server) is stored and loaded as empty.
#include <string>
#include <string_view>
#include <vector>

#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"
#include "platform/Exception.h"

namespace tesser {

// A record WS.INI cannot hold (a text with CR, LF or NUL), one stored out of range, or a missing one.
// Nothing is written then.
TM_DECLARE_EXCEPTION(EClientRecord, Exception);

// "UNINSTALL" + n.
std::string ClientSectionName(int n);

// Writes the record as "UNINSTALL" + n and gives true, unless its POP3 and SMTP servers, or its SMTP
// and IMAP servers, are both local aliases already: then nothing is written and it gives false. An empty
// OrgSMTP first becomes OrgPOP3, in the record too. Raises EClientRecord, writing nothing, for a text
// WS.INI cannot hold; EIniFileException when WS.INI cannot be read or written.
bool SaveClientRecord(std::string_view folder, TMailClientRecord& record, int n);

// Reads "UNINSTALL" + n into the record, each text cut to its width; DetectType and SubClient default
// to 0, Active and IsClient to true. Each New field is "" without its Org server, else LookupInMap's
// answer. Gives whether the section has a Software. Raises EClientRecord for a DetectType outside 0 to
// 255, EIniFileException when WS.INI cannot be read.
bool LoadClientRecord(std::string_view folder, TMailClientRecord& record, int n);

// ClientList := the active stored records, in their order. Raises as LoadClientRecord.
void LoadActiveClients(TClientContext& context);

// Adds the Reply_Add of every record of ClientList to the list and leaves it sorted ignoring case with
// no duplicates (ignoring case); empty addresses are not added.
void CollectReplyAddresses(const TClientContext& context, std::vector<std::string>& list);

// What a detection run stores: the stored server records (IsClient false) first, in their order, then
// the list's records, numbered 1, 2, ... as they are written (SaveClientRecord skips some); every
// "UNINSTALL" section after the last one written is erased. Raises EClientRecord, writing nothing, when
// any record holds a text WS.INI cannot hold.
void SaveClientList(std::string_view folder, const std::vector<TMailClientRecord>& list);

}  // namespace tesser
