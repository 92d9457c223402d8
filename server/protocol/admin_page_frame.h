#pragma once
// What the administration pages share: the frame (the dealership and user at the top, the
// navigation between the pages), the anti-forgery token their forms carry, the form's fields,
// the answers (a page, a refusal, the 303 after a post) and the write transaction of a page's
// action. Every text put into a page is escaped here or by the caller with htmlEscape.

#include "db/transaction_guard.h"
#include "protocol/endpoints.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// The anti-forgery token of the session's forms: a keyed digest of the session's token digest,
// the same on every server of a group, of no use to another session.
std::string adminFormToken(const SessionUser& user);
// The hidden field that carries it.
std::string tokenField(const SessionUser& user);
// True when the form carries exactly one token and it is the session's.
bool formTokenMatches(const SessionUser& user, const EndpointRequest& request);

// The one value of a form field, nullopt when it is missing or given twice.
std::optional<std::string> formField(const EndpointRequest& request, std::string_view name);
// Every value of a field (checkboxes), in order.
std::vector<std::string> formFields(const EndpointRequest& request, std::string_view name);
// The one value of a query parameter of a page's address, nullopt when missing or repeated.
std::optional<std::string> queryField(const EndpointRequest& request, std::string_view name);
// A value for an address's query: every byte but letters, digits and "-._~" as %XX.
std::string urlComponent(std::string_view text);
// A positive number without sign or blank, else nullopt.
std::optional<long long> positiveId(const std::optional<std::string>& text);

// A form's row: its label for the input `forId`, then the input (HTML the caller escaped).
std::string formRow(const std::string& label, const std::string& forId, const std::string& input);
// A text input named and identified `name`, holding `value` (escaped here).
std::string textInput(const std::string& name, const std::string& value, bool required,
                      const std::string& autocomplete = "off");

// A French text one line long: not empty, at most `maxBytes`, valid UTF-8, no control
// character. Empty when it is; else why not, naming the field by `label`.
std::string lineProblem(std::string_view text, std::string_view label, std::size_t maxBytes);

// A page of the administration, `current` the address of its navigation entry ("comptes").
HttpAnswer adminPage(const SessionUser& user, std::string_view current, const std::string& title,
                     const std::string& body, int status = 200);
// A refusal in the same frame: the message and a link back.
HttpAnswer adminRefusal(const SessionUser& user, std::string_view current, int status,
                        const std::string& message, const std::string& back);
// The answer to a post that succeeded: 303 to `target` (relative to admin/), so that a reload
// shows the page again rather than posting twice.
HttpAnswer seeOther(const std::string& target);
// The notice a page shows after a post sent it there (`fait` of its address), or empty.
std::string doneNotice(const EndpointRequest& request);

// An administration change's transaction: the whole dealership's turn, rolled back unless
// committed.
using AdminTransaction = TransactionGuard;

// One audit row of an administration change, in the caller's transaction (the format of the
// control's writes: "column=value" lines). False when it could not be stored.
bool auditAdminChange(DbConnection& db, const SessionUser& user, const std::string& action,
                      const std::string& table, const std::string& rowKey,
                      const std::string& oldValues, const std::string& newValues);

} // namespace zelvan
