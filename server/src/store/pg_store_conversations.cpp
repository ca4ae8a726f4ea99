// PgStore: direct messages and friends.
#include <algorithm>
#include <utility>

#include "store/pg_store.hpp"
#include "store/store_values.hpp"

namespace velto::relay {
namespace {

// Pairs of users (a conversation, a friendship) are kept smaller id first, so one index finds them
// from either side.
struct UserPair {
  UserId low;
  UserId high;
};
// Example: ordered(7, 3) and ordered(3, 7) both give low 3 and high 7.
UserPair ordered(UserId one, UserId other) { return {std::min(one, other), std::max(one, other)}; }

// The trailing space lets a WHERE clause be appended directly. Columns 0 to 4 are the ones
// read_friend_request reads.
constexpr const char* friend_request_columns =
    "SELECT r.id, s.id, s.username, t.id, t.username FROM friend_requests r "
    "JOIN users s ON s.id = r.sender_id JOIN users t ON t.id = r.recipient_id ";

// Sender and recipient each come from their own join on users, so both ids arrive with their
// usernames.
FriendRequestRecord read_friend_request(const PgResult& rows, int row) {
  return {.id = FriendRequestId{rows.integer(row, 0)},
          .sender = {UserId{rows.integer(row, 1)}, rows.text(row, 2)},
          .recipient = {UserId{rows.integer(row, 3)}, rows.text(row, 4)}};
}

}  // namespace

MessageId PgStore::add_direct_message(const NewDirectMessage& message) {
  // The conversation's order lock is taken before the insert, so the id is assigned while this
  // node holds it. Both the sender/recipient direction and the ordered pair are stored; reads
  // filter on the pair.
  const UserPair pair = ordered(message.sender, message.recipient);
  return call([&](PgConnection& db) {
    take_order(db, pair.low, pair.high);
    return MessageId{
        db.query("INSERT INTO direct_messages (sender_id, recipient_id, low_user_id, high_user_id, "
                 "content, timestamp, encrypted, nonce, sender_public_key, recipient_public_key) "
                 "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                 message.sender, message.recipient, pair.low, pair.high, message.content, message.timestamp,
                 message.encrypted, message.nonce, message.sender_public_key, message.recipient_public_key)
            .integer(0, 0)};
  });
}

std::vector<DirectMessageRecord> PgStore::direct_messages(UserId one, UserId other, std::size_t limit,
                                                          std::optional<MessageId> before) {
  const UserPair pair = ordered(one, other);
  return call([&](PgConnection& db) {
           // The inner query takes the newest limit messages with id below upper_bound(before),
           // newest first. The outer query re-sorts them by id, so a page comes back oldest first.
           // Example: ids 1 to 10 with limit 3 select 10, 9, 8 and return 8, 9, 10.
           return db.query(
               "SELECT * FROM (SELECT m.id, s.username, r.username, m.content, m.timestamp, m.encrypted, "
               "m.nonce, "
               "m.sender_public_key, m.recipient_public_key FROM direct_messages m "
               "JOIN users s ON s.id = m.sender_id JOIN users r ON r.id = m.recipient_id "
               "WHERE m.low_user_id = $1 AND m.high_user_id = $2 AND m.id < $3 ORDER BY m.id DESC LIMIT $4) "
               "AS page "
               "ORDER BY 1",
               pair.low, pair.high, upper_bound(before), as_limit(limit));
         })
      .records([](const PgResult& rows, int row) {
        return DirectMessageRecord{.id = MessageId{rows.integer(row, 0)},
                                   .sender = rows.text(row, 1),
                                   .recipient = rows.text(row, 2),
                                   .content = rows.text(row, 3),
                                   .timestamp = rows.integer(row, 4),
                                   .encrypted = rows.boolean(row, 5),
                                   .nonce = rows.optional_text(row, 6),
                                   .sender_public_key = rows.optional_text(row, 7),
                                   .recipient_public_key = rows.optional_text(row, 8)};
      });
}

std::vector<std::string> PgStore::conversation_partners(UserId user) {
  return call([&](PgConnection& db) {
           // A user can sit on either side of a pair, so the two UNION halves collect partners
           // from both sides, each with its latest message id. The outer GROUP BY merges a partner
           // found in both halves. Ordering by MAX(last) DESC puts the most recently messaged
           // partner first.
           return db.query(
               "SELECT u.username FROM ("
               "  SELECT high_user_id AS partner, MAX(id) AS last FROM direct_messages WHERE low_user_id = "
               "$1 "
               "  GROUP BY high_user_id"
               "  UNION ALL"
               "  SELECT low_user_id, MAX(id) FROM direct_messages WHERE high_user_id = $1 GROUP BY "
               "low_user_id"
               ") AS p JOIN users u ON u.id = p.partner GROUP BY p.partner, u.username ORDER BY MAX(p.last) "
               "DESC",
               user);
         })
      .records([](const PgResult& rows, int row) { return rows.text(row, 0); });
}

std::optional<FriendRequestId> PgStore::add_friend_request(UserId sender, UserId recipient) {
  return call([&](PgConnection& db) -> std::optional<FriendRequestId> {
    // Returns nullopt when the insert meets a conflict and adds nothing.
    const PgResult rows = db.query(
        "INSERT INTO friend_requests (sender_id, recipient_id) VALUES ($1, $2) ON CONFLICT DO NOTHING "
        "RETURNING id",
        sender, recipient);
    if (rows.rows() == 0) return std::nullopt;
    return FriendRequestId{rows.integer(0, 0)};
  });
}

std::optional<FriendRequestRecord> PgStore::friend_request(FriendRequestId id) {
  // The query runs inside call; the row is decoded after call returns.
  const PgResult rows = call([&](PgConnection& db) {
    return db.query(std::string(friend_request_columns) + "WHERE r.id = $1", id);
  });
  if (rows.rows() == 0) return std::nullopt;
  return read_friend_request(rows, 0);
}

std::optional<FriendRequestId> PgStore::friend_request_between(UserId sender, UserId recipient) {
  return call([&](PgConnection& db) -> std::optional<FriendRequestId> {
    // Direction matters here: a request from recipient to sender is not found.
    const PgResult rows = db.query(
        "SELECT id FROM friend_requests WHERE sender_id = $1 AND recipient_id = $2", sender, recipient);
    if (rows.rows() == 0) return std::nullopt;
    return FriendRequestId{rows.integer(0, 0)};
  });
}

void PgStore::delete_friend_request(FriendRequestId id) {
  call([&](PgConnection& db) { db.query("DELETE FROM friend_requests WHERE id = $1", id); });
}

bool PgStore::add_friendship(UserId one, UserId other) {
  // Ordering the ids first makes (a, b) and (b, a) address the same row. The result is true only
  // when a row was actually inserted.
  const UserPair pair = ordered(one, other);
  return call([&](PgConnection& db) {
    return db
        .query("INSERT INTO friendships (low_user_id, high_user_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
               pair.low, pair.high)
        .changed_rows();
  });
}

bool PgStore::remove_friendship(UserId one, UserId other) {
  // Returns false when no friendship row existed for the pair.
  const UserPair pair = ordered(one, other);
  return call([&](PgConnection& db) {
    return db
        .query("DELETE FROM friendships WHERE low_user_id = $1 AND high_user_id = $2", pair.low, pair.high)
        .changed_rows();
  });
}

bool PgStore::are_friends(UserId one, UserId other) {
  const UserPair pair = ordered(one, other);
  return call([&](PgConnection& db) {
    return db.query("SELECT 1 FROM friendships WHERE low_user_id = $1 AND high_user_id = $2", pair.low,
                    pair.high)
               .rows() > 0;
  });
}

std::vector<UserRef> PgStore::friends_of(UserId user) {
  return call([&](PgConnection& db) {
           // The CASE picks the other side of each friendship row, so the join yields the friend
           // rather than the user. Results are sorted by username.
           return db.query(
               "SELECT u.id, u.username FROM friendships f JOIN users u ON u.id = "
               "CASE WHEN f.low_user_id = $1 THEN f.high_user_id ELSE f.low_user_id END "
               "WHERE f.low_user_id = $1 OR f.high_user_id = $1 ORDER BY u.username",
               user);
         })
      .records([](const PgResult& rows, int row) {
        return UserRef{UserId{rows.integer(row, 0)}, rows.text(row, 1)};
      });
}

std::vector<FriendRequestRecord> PgStore::incoming_friend_requests(UserId user) {
  return call([&](PgConnection& db) {
           // Requests come oldest first by request id.
           return db.query(std::string(friend_request_columns) + "WHERE r.recipient_id = $1 ORDER BY r.id",
                           user);
         })
      .records(read_friend_request);
}

std::vector<FriendRequestRecord> PgStore::outgoing_friend_requests(UserId user) {
  return call([&](PgConnection& db) {
           return db.query(std::string(friend_request_columns) + "WHERE r.sender_id = $1 ORDER BY r.id",
                           user);
         })
      .records(read_friend_request);
}

}  // namespace velto::relay
