-- Client.mdb: the door-lock record store. Date-time columns hold day numbers since
-- 1899-12-30 00:00 local time (0 or NULL: no time stored).

-- The start time of each room's last new card; a room key may be held by several rows.
create table if not exists T_Room (
  RoomNo text,
  LastCheckInTime real
) strict;

create index if not exists T_Room_RoomNo on T_Room (RoomNo);

-- One row per card-issue attempt.
create table if not exists T_IssueCardRecord (
  RegisterId text,
  CardNo text,
  RoomNo text,
  CardType integer,
  LastCheckInTime real,
  CheckInTime real,
  CheckOutTime real,
  IsCopy integer check (IsCopy in (0, 1)),
  GuestName text,
  OpratingTime real
) strict;
