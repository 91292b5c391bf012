// A child widget that shows an image centred in its content box.
#pragma once

#include "widgets/core/widget.h"

#include <memory>

class Image;

class ImageBox : public Widget
{
public:
	explicit ImageBox(Widget *parent);

	void SetImage(std::shared_ptr<Image> newImage);
	double GetPreferredWidth() const;
	double GetPreferredHeight() const;

protected:
	void OnPaint(Canvas *canvas) override;

private:
	std::shared_ptr<Image> image;
};
