ALTER TABLE general_settings ADD COLUMN chart_settings TEXT NOT NULL DEFAULT '{}';
ALTER TABLE general_settings ADD COLUMN event_settings TEXT NOT NULL DEFAULT '{}';
