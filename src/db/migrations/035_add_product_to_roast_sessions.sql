ALTER TABLE roast_sessions ADD COLUMN product_id TEXT;
ALTER TABLE roast_sessions ADD COLUMN product_name TEXT;
