-- Curves, control changes, set points and profile events move from their row tables into JSON
-- columns of the owning session or profile; then the row tables go. A column that already holds
-- JSON is left alone, and a row with nothing to move keeps NULL.

UPDATE roast_sessions
SET data_points_json = (
    SELECT json_group_array(json(point))
    FROM (SELECT json_array(d.timestamp, d.bt, d.et, d.ror, d.power, d.airflow, d.drum_speed, d.pressure) AS point
          FROM roast_data_points d
          WHERE d.session_id = roast_sessions.id
          ORDER BY d.timestamp))
WHERE data_points_json IS NULL
  AND EXISTS (SELECT 1 FROM roast_data_points d WHERE d.session_id = roast_sessions.id);

-- Each control row becomes [time, code, value]; the first set reading decides the code
-- (3 power, 1 drum speed, 0 pressure, 2 air set point).
UPDATE roast_sessions
SET control_events_json = (
    SELECT json_group_array(json(change))
    FROM (SELECT json_array(c.time,
                            CASE
                                WHEN c.power IS NOT NULL THEN 3
                                WHEN c.drum_speed IS NOT NULL THEN 1
                                WHEN c.pressure IS NOT NULL THEN 0
                                WHEN c.air_setpoint IS NOT NULL THEN 2
                                ELSE 3
                            END,
                            COALESCE(c.power, c.drum_speed, c.pressure, c.air_setpoint, 0)) AS change
          FROM roast_control_events c
          WHERE c.session_id = roast_sessions.id
          ORDER BY c.time))
WHERE control_events_json IS NULL
  AND EXISTS (SELECT 1 FROM roast_control_events c WHERE c.session_id = roast_sessions.id);

UPDATE roast_profiles
SET curve_points_json = (
    SELECT json_group_array(json(point))
    FROM (SELECT json_array(p.timestamp, p.target_bt, p.target_ror, p.power, p.airflow) AS point
          FROM profile_curve_points p
          WHERE p.profile_id = roast_profiles.id
          ORDER BY p.timestamp))
WHERE curve_points_json IS NULL
  AND EXISTS (SELECT 1 FROM profile_curve_points p WHERE p.profile_id = roast_profiles.id);

-- {"air": [{"time": 0, "value": 40.0}, …], "power": […], …}
UPDATE roast_profiles
SET setpoints_json = (
    SELECT json_group_object(cat.category, json((
        SELECT json_group_array(json(item))
        FROM (SELECT json_object('time', s.time_seconds, 'value', s.value) AS item
              FROM profile_setpoints s
              WHERE s.profile_id = roast_profiles.id AND s.category = cat.category
              ORDER BY s.time_seconds, s.rowid))))
    FROM (SELECT DISTINCT s.category
          FROM profile_setpoints s
          WHERE s.profile_id = roast_profiles.id
          ORDER BY s.category) AS cat)
WHERE setpoints_json IS NULL
  AND EXISTS (SELECT 1 FROM profile_setpoints s WHERE s.profile_id = roast_profiles.id);

-- {"cracks": [{"type", "time"}], "notes": [{"text", "time"}], "phases": [{"name", "startTime", "endTime"}]}
UPDATE roast_profiles
SET events_json = json_object(
    'cracks', json((
        SELECT json_group_array(json(item))
        FROM (SELECT json_object('type', e.crack_type, 'time', e.time_seconds) AS item
              FROM profile_events e
              WHERE e.profile_id = roast_profiles.id AND e.event_type = 'crack'
              ORDER BY e.time_seconds, e.rowid))),
    'notes', json((
        SELECT json_group_array(json(item))
        FROM (SELECT json_object('text', COALESCE(e.note_text, ''), 'time', e.time_seconds) AS item
              FROM profile_events e
              WHERE e.profile_id = roast_profiles.id AND e.event_type = 'note'
              ORDER BY e.time_seconds, e.rowid))),
    'phases', json((
        SELECT json_group_array(json(item))
        FROM (SELECT json_object('name', COALESCE(e.phase_name, ''),
                                 'startTime', e.time_seconds,
                                 'endTime', COALESCE(NULLIF(e.end_time_seconds, ''), e.time_seconds)) AS item
              FROM profile_events e
              WHERE e.profile_id = roast_profiles.id AND e.event_type = 'phase'
              ORDER BY e.time_seconds, e.rowid))))
WHERE events_json IS NULL
  AND EXISTS (SELECT 1 FROM profile_events e WHERE e.profile_id = roast_profiles.id);

DROP TABLE IF EXISTS roast_data_points;
DROP TABLE IF EXISTS roast_control_events;
DROP TABLE IF EXISTS profile_curve_points;
DROP TABLE IF EXISTS profile_setpoints;
DROP TABLE IF EXISTS profile_events;
