ALTER TABLE roast_sessions ADD COLUMN data_points_json TEXT;
ALTER TABLE roast_sessions ADD COLUMN control_events_json TEXT;
