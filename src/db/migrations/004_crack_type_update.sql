-- Cracks are now a single mark each: the start and end variants fold into one type.
CREATE TABLE profile_events_new (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL CHECK (event_type IN ('crack', 'note', 'phase')),
    crack_type TEXT CHECK (crack_type IN ('first_crack', 'second_crack')),
    note_text TEXT,
    phase_name TEXT,
    time_seconds INTEGER,
    end_time_seconds INTEGER,
    created_at TEXT DEFAULT (datetime('now'))
);

INSERT INTO profile_events_new (id, profile_id, event_type, crack_type, note_text, phase_name,
                                time_seconds, end_time_seconds, created_at)
SELECT id, profile_id, event_type,
       CASE crack_type
           WHEN 'first_crack_start' THEN 'first_crack'
           WHEN 'first_crack_end' THEN 'first_crack'
           WHEN 'second_crack_start' THEN 'second_crack'
           WHEN 'second_crack_end' THEN 'second_crack'
           ELSE crack_type
       END,
       note_text, phase_name, time_seconds, end_time_seconds, created_at
FROM profile_events;

DROP TABLE profile_events;
ALTER TABLE profile_events_new RENAME TO profile_events;
CREATE INDEX idx_profile_events_profile ON profile_events(profile_id);
