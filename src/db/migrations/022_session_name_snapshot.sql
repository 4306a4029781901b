ALTER TABLE roast_sessions ADD COLUMN bean_name TEXT;
ALTER TABLE roast_sessions ADD COLUMN profile_name TEXT;
ALTER TABLE roast_sessions ADD COLUMN roaster_name TEXT;
